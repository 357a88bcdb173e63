/*
 * Drives the plug-in through its function table and records what each step gave. RunSession passes
 * one Recorder to the helpers: Identity and Vectors need no connection, WalkNode gathers node and
 * tag handles into Walked, and Reads and Batches use those handles before the connection is
 * closed. Calls into the plug-in stand in short Armed scopes, while the session's own strings and
 * vectors are built outside them; otherwise the test's allocations would be counted and could be
 * the ones to fail. A failed call is recorded and the session goes on with whatever does not
 * depend on it.
 */
#include "tests/torture/Session.h"

#include <cstdio>
#include <utility>

#include "tests/torture/FaultPoints.h"

namespace torture {

namespace {

// Base of the times asked for: kT0 itself, kT0 + 450, and the window from kT0 - 3600 to kT0 +
// 3600.
constexpr kelbo2_long kT0 = 1795996800;
const char* const kLongText = "a text long enough that no string keeps it in place, so that it needs the heap";

// Judges statuses and stores outcomes in the caller's SessionResult. Ok may be called while armed;
// Keep, Text and Cells must not be, since Keep allocates for the test and the other two open Armed
// scopes of their own.
class Recorder {
public:
    Recorder(const endtoend::PluginFunctions& f, SessionResult& rResult) : m_f(f), m_rResult(rResult) {}

    // Whether a call answered OK; any status but OK and ERROR is a fault.
    // Takes a plain text, so that asking allocates nothing while the fault
    // points count.
    bool Ok(const char* szWhat, kelbo2_status_enum status) {
        if (status == KELBO2_STATUS_OK) return true;
        if (status == KELBO2_STATUS_ERROR) ++m_rResult.errors;
        if (status != KELBO2_STATUS_ERROR) {
            // Building the message allocates. Counted, it would shift the numbering, and if chosen
            // to fail it would throw out of the test itself.
            Unarmed unarmed;
            m_rResult.faults.push_back(std::string(szWhat) + " answered " + std::to_string(status));
        }
        return false;
    }
    // A value that could only be read in part is not kept.
    void Keep(const std::string& key, std::string value) {
        // Cells marks what it could not read with '?', so "2.5;?" is dropped here. A later value
        // under the same key replaces the earlier one.
        if (value.find('?') == std::string::npos) m_rResult.outcomes[key] = std::move(value);
    }

    // The bytes of a string handle, which is freed; empty optional-like flag
    // through the return of Ok.
    bool Text(const char* szWhat, kelbo2_string_struct* hString, std::string& rText) {
        // Takes two calls: one without a buffer for the length, one for the bytes. The handle is
        // freed whatever the copy answered, so the caller must not use it again.
        unsigned int uLength = 0;
        kelbo2_status_enum status;
        {
            Armed armed;
            status = m_f.stringCopy(hString, nullptr, &uLength);
        }
        // With no buffer given, BUFFER_TOO_SMALL is as good an answer as OK. ERROR counts as a
        // fault here, unlike in Ok.
        if (status != KELBO2_STATUS_OK && status != KELBO2_STATUS_BUFFER_TOO_SMALL) {
            m_rResult.faults.push_back(std::string(szWhat) + ": the length query answered " + std::to_string(status));
        }
        // The buffer belongs to the test, so it is allocated between the two Armed scopes.
        rText.assign(uLength, '\0');
        {
            Armed armed;
            // For an empty text uLength is 0 and null is passed once more.
            status = m_f.stringCopy(hString, rText.empty() ? nullptr : &rText[0], &uLength);
            m_f.stringFree(hString);
        }
        return Ok(szWhat, status);
    }

    // The cells as text, "?" in place of a cell that could not be read.
    std::string Cells(kelbo2_vector_struct* hVector) {
        std::string cells;
        unsigned int uLength = 0;
        {
            Armed armed;
            if (!Ok("vector length", m_f.vectorGetLength(hVector, &uLength))) uLength = 0;
        }
        for (unsigned int i = 0; i < uLength; ++i) {
            kelbo2_value_type_enum eType = KELBO2_VALUE_NULL;
            kelbo2_status_enum status;
            {
                Armed armed;
                status = m_f.vectorGetType(hVector, i, &eType);
            }
            // Without its type the cell cannot be read, and the "?" makes Keep discard the whole
            // vector.
            if (!Ok("cell type", status)) return cells + "?";
            // Each cell ends in a semicolon: a text ab, the float 2.5 and a null cell become
            // 'ab';2.5;null; in one string.
            cells += Cell(hVector, i, eType) + ";";
        }
        // Lasts to the end of the function, which is harmless to the count because returning cells
        // needs no new allocation.
        Armed armed;
        m_f.vectorFree(hVector);
        return cells;
    }

private:
    std::string Cell(kelbo2_vector_struct* hVector, unsigned int i, kelbo2_value_type_enum eType) {
        if (eType == KELBO2_VALUE_FLOAT) {
            float value = 0;
            kelbo2_status_enum status;
            {
                Armed armed;
                status = m_f.vectorGetFloat(hVector, i, &value);
            }
            if (!Ok("cell float", status)) return "?";
            char text[32];
            // Nine significant digits tell any two different floats apart, so a wrong value cannot
            // print like the right one: 0.1f gives 0.100000001.
            std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
            return text;
        }
        if (eType == KELBO2_VALUE_STRING) {
            kelbo2_string_struct* hString = nullptr;
            kelbo2_status_enum status;
            {
                Armed armed;
                status = m_f.vectorGetString(hVector, i, &hString);
            }
            std::string text;
            // Text runs only after an OK, since before that hString refers to nothing.
            if (!Ok("cell string", status) || !Text("cell string", hString, text)) return "?";
            // The quotes keep a text that reads null or 2.5 distinct from a null cell or a float.
            return "'" + text + "'";
        }
        return "null";
    }

    // Both are references, so the function table and the result must outlive the Recorder.
    const endtoend::PluginFunctions& m_f;
    SessionResult& m_rResult;
};

// Handles paired with their paths, in the order of the walk. The session frees none of them and
// uses them only while the connection is open.
struct Walked {
    std::vector<std::pair<std::string, kelbo2_node_struct*>> nodes;
    std::vector<std::pair<std::string, kelbo2_tag_struct*>> tags;
};

void WalkNode(const endtoend::PluginFunctions& f, Recorder& r, kelbo2_node_struct* hNode, const std::string& parent,
              Walked& rWalked);

// The name is meaningful only if rOk is true; hName is read only when status is OK. Must be called
// unarmed, because Text arms by itself.
std::string NameOf(Recorder& r, const char* szWhat, kelbo2_status_enum status, kelbo2_string_struct* hName,
                   bool& rOk) {
    std::string name;
    rOk = r.Ok(szWhat, status) && r.Text(szWhat, hName, name);
    return name;
}

// Visits a node before its tags, and its tags before its children. Paths grow by one name per
// level: under the empty parent, a node A with a child B and a tag T there gives /A, /A/B and
// /A/B/T. Siblings of the same name would share a path and so overwrite each other's outcomes.
void WalkNode(const endtoend::PluginFunctions& f, Recorder& r, kelbo2_node_struct* hNode, const std::string& parent,
              Walked& rWalked) {
    kelbo2_string_struct* hName = nullptr;
    kelbo2_status_enum status;
    {
        Armed armed;
        status = f.nodeGetName(hNode, &hName);
    }
    bool ok = false;
    const std::string path = parent + "/" + NameOf(r, "node name", status, hName, ok);
    // Without a name there is no path to key outcomes by, so the node is left out together with
    // everything below it.
    if (!ok) return;
    rWalked.nodes.emplace_back(path, hNode);
    unsigned int uTags = 0, uNodes = 0;
    {
        Armed armed;
        // A count that could not be read becomes 0, which skips its loop but not the other one.
        if (!r.Ok("tag count", f.nodeGetNumTags(hNode, &uTags))) uTags = 0;
        if (!r.Ok("node count", f.nodeGetNumNodes(hNode, &uNodes))) uNodes = 0;
    }
    for (unsigned int i = 0; i < uTags; ++i) {
        kelbo2_tag_struct* hTag = nullptr;
        {
            Armed armed;
            if (!r.Ok("tag", f.nodeGetTag(hNode, i, &hTag))) continue;
            status = f.tagGetName(hTag, &hName);
        }
        const std::string tagPath = path + "/" + NameOf(r, "tag name", status, hName, ok);
        if (!ok) continue;
        // Entered before the update time is asked for, so a failure there does not take the tag
        // out of the later reads.
        rWalked.tags.emplace_back(tagPath, hTag);
        kelbo2_long timeUpdate = 0;
        {
            Armed armed;
            status = f.tagGetUpdateTime(hTag, &timeUpdate);
        }
        if (r.Ok("update time", status)) r.Keep("update " + tagPath, std::to_string(timeUpdate));
    }
    for (unsigned int i = 0; i < uNodes; ++i) {
        kelbo2_node_struct* hChild = nullptr;
        {
            Armed armed;
            if (!r.Ok("child", f.nodeGetNode(hNode, i, &hChild))) continue;
        }
        WalkNode(f, r, hChild, path, rWalked);
    }
}

void Identity(const endtoend::PluginFunctions& f, Recorder& r) {
    kelbo2_string_struct* hString = nullptr;
    kelbo2_status_enum status;
    {
        Armed armed;
        status = f.getIdentity(&hString);
    }
    std::string text;
    if (r.Ok("identity", status) && r.Text("identity", hString, text)) r.Keep("identity", text);
    {
        Armed armed;
        status = f.stringCreate(kLongText, &hString);
    }
    if (r.Ok("string", status) && r.Text("string", hString, text)) r.Keep("string", text);
}

// Fills one cell of each kind and reads them back. Cells takes over the vector after that; if a
// set fails, the && chain stops and the vector is freed here instead.
void Vectors(const endtoend::PluginFunctions& f, Recorder& r) {
    kelbo2_vector_struct* hVector = nullptr;
    {
        Armed armed;
        if (!r.Ok("vector", f.vectorCreate(3, &hVector))) return;
    }
    {
        Armed armed;
        const bool set = r.Ok("set string", f.vectorSetString(hVector, 0, kLongText)) &&
                         r.Ok("set float", f.vectorSetFloat(hVector, 1, 2.5f)) &&
                         r.Ok("set null", f.vectorSetNull(hVector, 2));
        if (!set) {
            f.vectorFree(hVector);
            return;
        }
    }
    r.Keep("vector", r.Cells(hVector));
}

// Returns the handles in walk order and appends their paths to rKey, as in "/A/T,/A/U,". If a tag
// was lost in the walk, the key differs too, so the shorter read is not compared with the full
// one.
std::vector<kelbo2_tag_struct*> Handles(const Walked& walked, std::string& rKey) {
    std::vector<kelbo2_tag_struct*> handles;
    for (const auto& tag : walked.tags) {
        handles.push_back(tag.second);
        rKey += tag.first + ",";
    }
    return handles;
}

void Reads(const endtoend::PluginFunctions& f, Recorder& r, kelbo2_connection_struct* hConnection,
           const Walked& walked) {
    std::string key;
    std::vector<kelbo2_tag_struct*> tags = Handles(walked, key);
    // With no tags there is nothing to ask for, and data() of an empty vector may be null.
    if (tags.empty()) return;
    const auto uTags = static_cast<unsigned int>(tags.size());
    kelbo2_vector_struct* hVector = nullptr;
    kelbo2_status_enum status;
    {
        Armed armed;
        status = f.connectionReadCurrentData(hConnection, tags.data(), uTags, &hVector);
    }
    if (r.Ok("current read", status)) r.Keep("current " + key, r.Cells(hVector));
    // Three slots for the count of 3 passed below; the two must change together.
    std::vector<kelbo2_vector_struct*> rows(3);
    {
        Armed armed;
        status = f.connectionReadHistoricalDataEx(hConnection, tags.data(), uTags, kT0, 300, 3, rows.data());
    }
    if (r.Ok("historical read", status)) {
        for (std::size_t i = 0; i < rows.size(); ++i) r.Keep("history " + std::to_string(i) + key, r.Cells(rows[i]));
    }
    {
        Armed armed;
        status = f.connectionReadBatchDataEx(hConnection, tags.data(), uTags, "B-100", kT0 + 450, &hVector);
    }
    if (r.Ok("batch read", status)) r.Keep("batch " + key, r.Cells(hVector));
    // One vector per tag, in the order of walked.tags, so that series[i] belongs to
    // walked.tags[i]. Keyed by a single tag, these outcomes stay comparable even when another tag
    // is missing.
    std::vector<kelbo2_vector_struct*> series(tags.size());
    {
        Armed armed;
        status = f.connectionReadDiscreteData(hConnection, tags.data(), uTags, "B-100", kT0 + 450, series.data());
    }
    if (r.Ok("discrete read", status)) {
        for (std::size_t i = 0; i < series.size(); ++i) r.Keep("discrete " + walked.tags[i].first, r.Cells(series[i]));
    }
}

// Asks each node two independent questions; the times are asked for even if the list failed.
void Batches(const endtoend::PluginFunctions& f, Recorder& r, const Walked& walked) {
    for (const auto& node : walked.nodes) {
        kelbo2_vector_struct* hVector = nullptr;
        kelbo2_status_enum status;
        {
            Armed armed;
            status = f.nodeGetActiveBatches(node.second, kT0 - 3600, kT0 + 3600, &hVector);
        }
        if (r.Ok("batch list", status)) r.Keep("batches " + node.first, r.Cells(hVector));
        kelbo2_long timeStart = 0, timeEnd = 0;
        {
            Armed armed;
            status = f.nodeGetBatchTimes(node.second, "B-100", kT0 + 450, &timeStart, &timeEnd);
        }
        if (r.Ok("batch times", status)) {
            r.Keep("batch times " + node.first, std::to_string(timeStart) + ".." + std::to_string(timeEnd));
        }
    }
}

}  // namespace

SessionResult RunSession(const endtoend::PluginFunctions& f, const std::string& configuration) {
    SessionResult result;
    Recorder r(f, result);
    {
        Armed armed;
        // The answer is recorded but does not end the session: the following calls, and
        // uninitialize, are made after a failure too.
        r.Ok("initialize", f.initialize());
    }
    Identity(f, r);
    Vectors(f, r);
    kelbo2_connection_struct* hConnection = nullptr;
    kelbo2_status_enum status;
    {
        Armed armed;
        status = f.connectionOpen(configuration.c_str(), &hConnection);
    }
    // Without a connection there is nothing to walk or close, so the session goes straight to
    // uninitialize.
    if (r.Ok("open", status)) {
        Walked walked;
        unsigned int uNodes = 0;
        {
            Armed armed;
            if (!r.Ok("top count", f.connectionGetNumNodes(hConnection, &uNodes))) uNodes = 0;
        }
        for (unsigned int i = 0; i < uNodes; ++i) {
            kelbo2_node_struct* hNode = nullptr;
            {
                Armed armed;
                if (!r.Ok("top node", f.connectionGetNode(hConnection, i, &hNode))) continue;
            }
            WalkNode(f, r, hNode, "", walked);
        }
        // These use the handles gathered from hConnection and so have to come before
        // connectionClose.
        Reads(f, r, hConnection, walked);
        Batches(f, r, walked);
        kelbo2_long timeNow = 0;
        Armed armed;
        // Only the status is judged; the time itself is not kept, as a clock reading would differ
        // from run to run.
        r.Ok("current time", f.connectionGetCurrentTime(hConnection, &timeNow));
        r.Ok("close", f.connectionClose(hConnection));
    }
    // The Armed above ended with its block, so the two scopes follow one another and do not nest.
    Armed armed;
    r.Ok("uninitialize", f.uninitialize());
    return result;
}

}  // namespace torture
