#include "adapter/core/SecretMask.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace historian {

namespace {

constexpr const char kMask[] = "***";
constexpr std::size_t npos = std::string_view::npos;

using Pieces = std::vector<std::string>;

// libpq's blanks: isspace in the C locale.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsEscape(std::string_view text, std::size_t at) {
    return text[at] == '%' && at + 2 < text.size() && HexValue(text[at + 1]) >= 0 && HexValue(text[at + 2]) >= 0;
}

// Where "password" ends when the text spells it at `at`, in any case and
// with any letter percent-escaped (libpq decodes a URI's query keys); npos
// when it does not.
std::size_t KeywordEnd(std::string_view text, std::size_t at) {
    for (char expected : std::string_view("password")) {
        if (at >= text.size()) return npos;
        char c = text[at];
        if (IsEscape(text, at)) {
            c = static_cast<char>(HexValue(text[at + 1]) * 16 + HexValue(text[at + 2]));
            at += 2;
        }
        if (Lower(c) != expected) return npos;
        ++at;
    }
    return at;
}

// The options that libpq and the module know.  A word after a password that
// opens one of them is no longer part of the password; any other is.
constexpr std::string_view kLibpqKeywords[] = {
    "service", "user", "password", "passfile", "channel_binding", "connect_timeout", "dbname", "host", "hostaddr",
    "port", "client_encoding", "options", "application_name", "fallback_application_name", "keepalives",
    "keepalives_idle", "keepalives_interval", "keepalives_count", "tcp_user_timeout", "sslmode", "sslnegotiation",
    "sslcompression", "sslcert", "sslkey", "sslcertmode", "sslpassword", "sslrootcert", "sslcrl", "sslcrldir",
    "sslsni", "requirepeer", "require_auth", "ssl_min_protocol_version", "ssl_max_protocol_version", "gssencmode",
    "krbsrvname", "gsslib", "gssdelegation", "replication", "target_session_attrs", "load_balance_hosts",
    "requiressl", "authtype", "tty"};
constexpr std::string_view kModuleKeys[] = {"backend",  "database",      "file",        "connection",
                                            "log",      "loglevel",      "busytimeout", "memorylimit",
                                            "sessions", "parallelreads", "readtimeout", "maxstandbylag"};

bool IsKnownKey(std::string_view key) {
    for (std::string_view keyword : kLibpqKeywords) {
        if (key == keyword) return true;
    }
    std::string lower(key);
    for (char& c : lower) c = Lower(c);
    return std::find(std::begin(kModuleKeys), std::end(kModuleKeys), lower) != std::end(kModuleKeys);
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Whether the word [begin, end) opens an option ("host=a", "port = 5432",
// ";Log=x" after a brace): libpq's or the module's key, then "=".
bool OpensKnownOption(std::string_view text, std::size_t begin, std::size_t end) {
    std::string_view word = text.substr(begin, end - begin);
    while (!word.empty() && (word.front() == ';' || word.front() == '}' || word.front() == '&')) word.remove_prefix(1);
    const std::size_t equals = word.find('=');
    if (equals != npos) return IsKnownKey(TrimBlanks(word.substr(0, equals)));
    std::size_t next = end;
    while (next < text.size() && IsBlank(text[next])) ++next;
    return next < text.size() && text[next] == '=' && IsKnownKey(word);
}

// After the closing quote of a value quoted at `begin`, backslash escapes
// skipped; the end of the text when it is not closed.
std::size_t QuotedEnd(std::string_view text, std::size_t begin) {
    for (std::size_t i = begin + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '\'') {
            return i + 1;
        }
    }
    return text.size();
}

// The end of an unquoted word: the next blank that no backslash escapes.
std::size_t WordEnd(std::string_view text, std::size_t begin) {
    std::size_t i = begin;
    while (i < text.size() && !IsBlank(text[i])) i += text[i] == '\\' ? 2 : 1;
    return std::min(i, text.size());
}

// The end of a word of an unquoted password: the next blank that no
// backslash escapes, or a ";", "&" or "}" that an option of libpq or the
// module follows ("&sslmode=require" in a URI's query, "};Log=x" in the
// module's text), where the password ends (`rAtOption`).
std::size_t ValueWordEnd(std::string_view text, std::size_t begin, bool& rAtOption) {
    const std::size_t end = WordEnd(text, begin);
    rAtOption = false;
    for (std::size_t i = begin; i < end; i += text[i] == '\\' ? 2 : 1) {
        if (text[i] != ';' && text[i] != '&' && text[i] != '}') continue;
        if (OpensKnownOption(text, i, end)) {
            rAtOption = true;
            return i;
        }
    }
    return end;
}

// The end of an unquoted password with the words after it that libpq would
// refuse as options of their own (a password with a blank in it).  In a
// message (`inMessage`) a word that ends in a quote closes the quotation the
// value stood in, and what follows is the message's own text.
std::size_t SwallowEnd(std::string_view text, std::size_t end, bool inMessage) {
    while (!(inMessage && end > 0 && (text[end - 1] == '\'' || text[end - 1] == '"'))) {
        std::size_t begin = end;
        while (begin < text.size() && IsBlank(text[begin])) ++begin;
        if (begin >= text.size()) break;
        bool atOption = false;
        const std::size_t wordEnd = ValueWordEnd(text, begin, atOption);
        if (OpensKnownOption(text, begin, WordEnd(text, begin))) break;
        end = wordEnd;
        if (atOption) break;
    }
    return end;
}

struct Place {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Calls `found` with the place of each password value of a keyword list or
// a URI's query: "password", blanks, "=", blanks, then the value.  A quoted
// value is passed with its quotes.
void ForEachKeywordValue(std::string_view text, bool inMessage, const std::function<void(Place)>& found) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t i = KeywordEnd(text, at);
        if (i == npos) {
            ++at;
            continue;
        }
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i >= text.size() || text[i] != '=') {
            at = i;
            continue;
        }
        ++i;
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i >= text.size()) break;
        bool atOption = false;
        Place value{i, text[i] == '\'' ? QuotedEnd(text, i) : ValueWordEnd(text, i, atOption)};
        // A value masked already ends there: what follows is the message.
        const bool masked = text.substr(value.begin, value.end - value.begin) == kMask;
        if (text[i] != '\'' && !atOption && !(inMessage && masked)) {
            value.end = SwallowEnd(text, value.end, inMessage);
        }
        found(value);
        at = value.end;
    }
}

// The password of the user part of the URI whose authority begins at
// `authority`: from the first ":" to the "@" that ends the user part, empty
// when there is none.  libpq ends the user part at the first "@" before any
// "/" (`asLibpq`); a password with an "@", a "/" or a blank in it is misread
// then, but no less secret, so otherwise the last "@" of the word is taken,
// or without "@" and "/" in the word the next "@" after it.
Place UriPassword(std::string_view text, std::size_t authority, bool asLibpq) {
    std::size_t wordEnd = authority;
    while (wordEnd < text.size() && !IsBlank(text[wordEnd])) ++wordEnd;
    const std::string_view word = text.substr(authority, wordEnd - authority);
    std::size_t at = asLibpq ? word.find_first_of("@/") : word.rfind('@');
    if (at != npos && word[at] != '@') at = npos;
    if (at != npos) {
        at += authority;
    } else if (!asLibpq && word.find('/') == npos) {
        at = text.find('@', wordEnd);
        const std::size_t nextUri = text.find("://", wordEnd);
        if (nextUri < at) at = npos;
    }
    if (at == npos) return {};
    const std::size_t colon = text.find(':', authority);
    if (colon == npos || colon >= at) return {};
    return {colon + 1, at};
}

void ForEachUriPassword(std::string_view text, bool asLibpq, const std::function<void(Place)>& found) {
    for (std::size_t from = text.find("://"); from != npos; from = text.find("://", from + 3)) {
        const Place password = UriPassword(text, from + 3, asLibpq);
        if (password.end > password.begin) found(password);
    }
}

// Replaces the places, which do not overlap and come in order.
std::string Replace(std::string_view text, const std::vector<Place>& places) {
    std::string out;
    std::size_t copied = 0;
    for (const Place& place : places) {
        if (place.begin < copied) continue;
        out.append(text.substr(copied, place.begin - copied));
        out += kMask;
        copied = place.end;
    }
    out.append(text.substr(copied));
    return out;
}

std::string MaskBySyntax(const std::string& text) {
    std::vector<Place> values;
    ForEachKeywordValue(text, true, [&](Place value) { values.push_back(value); });
    const std::string keywordsMasked = Replace(text, values);
    std::vector<Place> passwords;
    ForEachUriPassword(keywordsMasked, false, [&](Place password) { passwords.push_back(password); });
    return Replace(keywordsMasked, passwords);
}

// libpq's messages about a connection string it cannot parse, which quote a
// piece of it that may be a piece of the password: the quotation runs from
// `opening` to the last `closing` (the last quote when empty).
struct LibpqQuotation {
    std::string_view opening;
    std::string_view closing;
};
constexpr LibpqQuotation kLibpqQuotations[] = {
    {"missing \"=\" after \"", "\" in connection info string"},
    {"invalid percent-encoded token: \"", ""},
    {"forbidden value %00 in percent-encoded value: \"", ""},
    {"missing key/value separator \"=\" in URI query parameter: \"", ""},
};

std::string MaskLibpqQuotations(std::string text) {
    for (const LibpqQuotation& quotation : kLibpqQuotations) {
        for (std::size_t from = text.find(quotation.opening); from != npos; from = text.find(quotation.opening, from)) {
            const std::size_t begin = from + quotation.opening.size();
            std::size_t end = quotation.closing.empty() ? text.rfind('"') : text.rfind(quotation.closing);
            if (end == npos || end < begin) end = text.size();
            text.replace(begin, end - begin, kMask);
            from = begin + sizeof kMask - 1;
        }
    }
    return text;
}

}  // namespace

// --- Knowing the passwords ------------------------------------------------

namespace {

std::string Unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// The percent-decoded text, when it holds escapes and all are valid.
bool PercentDecoded(std::string_view text, std::string& rDecoded) {
    if (text.find('%') == npos) return false;
    rDecoded.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            rDecoded += text[i];
            continue;
        }
        if (!IsEscape(text, i)) return false;
        rDecoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
        i += 2;
    }
    return true;
}

// The parts of a run between any of the separators: the first, and each
// after it up to one that opens an option of libpq or the module
// ("sslmode=require" after "&", "Log=x" after ";"), where the password ends.
void AddParts(std::string_view run, std::string_view separators, std::vector<std::string_view>& rForms) {
    std::size_t begin = 0;
    for (bool first = true; begin <= run.size(); first = false) {
        std::size_t end = run.find_first_of(separators, begin);
        if (end == npos) end = run.size();
        const std::string_view part = run.substr(begin, end - begin);
        if (!first && OpensKnownOption(part, 0, part.size())) break;
        rForms.push_back(part);
        begin = end + 1;
    }
}

// A password's text and the pieces that a parser may cut it into and quote:
// libpq's blank-separated words, the module's entries between ";", a URI
// query's parameters between "&", the parts around braces, "/", "@", ":" (a
// URI that libpq reads otherwise than meant) and "=", each as written,
// without its backslash escapes and percent-decoded.
void AddCuts(std::string_view run, Pieces& rPieces) {
    std::vector<std::string_view> forms{run};
    AddParts(run, " \t\n\r\v\f", forms);
    AddParts(run, ";&{}/@:", forms);
    for (std::size_t i = 0, count = forms.size(); i < count; ++i) {
        const std::size_t equals = forms[i].find('=');
        if (equals == npos) continue;
        forms.push_back(forms[i].substr(0, equals));
        forms.push_back(forms[i].substr(equals + 1));
    }
    for (std::string_view form : forms) {
        std::string decoded;
        for (std::string piece : {std::string(form), Unescaped(form)}) {
            rPieces.push_back(piece);
            if (PercentDecoded(piece, decoded)) rPieces.push_back(decoded);
        }
    }
}

Pieces SecretsOf(const std::string& configuration) {
    // The module's braced values hold "}}" for "}".
    std::string unbraced;
    for (std::size_t i = 0; i < configuration.size(); ++i) {
        unbraced += configuration[i];
        if (configuration[i] == '}' && i + 1 < configuration.size() && configuration[i + 1] == '}') ++i;
    }
    Pieces pieces;
    for (const std::string_view text : {std::string_view(configuration), std::string_view(unbraced)}) {
        ForEachKeywordValue(text, false, [&](Place value) {
            std::string_view run = text.substr(value.begin, value.end - value.begin);
            if (run.front() == '\'') run = run.substr(1, run.size() > 1 && run.back() == '\'' ? run.size() - 2 : npos);
            AddCuts(run, pieces);
        });
        for (bool asLibpq : {true, false}) {
            ForEachUriPassword(text, asLibpq, [&](Place password) {
                AddCuts(text.substr(password.begin, password.end - password.begin), pieces);
            });
        }
    }
    for (std::string& piece : pieces) piece = std::string(TrimBlanks(piece));
    std::sort(pieces.begin(), pieces.end());
    pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
    pieces.erase(std::remove(pieces.begin(), pieces.end(), std::string()), pieces.end());
    return pieces;
}

// A piece this long is masked wherever it stands; a shorter one only as a
// whole quotation, since its letters occur in any text.
constexpr std::size_t kWholePiece = 4;
// A run of a piece this long is masked wherever it stands.  Shorter runs are
// left: a user or database name often shares a word with the password.
constexpr std::size_t kPieceRun = 8;

// A quotation mark of ASCII, or the last byte of one in UTF-8 ("»", "«",
// "“", "”", "„"), as translated messages quote.
bool EndsQuote(std::string_view text, std::size_t end) {
    if (end == 0) return false;
    const char c = text[end - 1];
    if (c == '\'' || c == '"') return true;
    if (end >= 2 && text[end - 2] == '\xC2' && (c == '\xBB' || c == '\xAB')) return true;
    return end >= 3 && text[end - 3] == '\xE2' && text[end - 2] == '\x80' && c >= '\x98' && c <= '\x9E';
}

bool StartsQuote(std::string_view text, std::size_t at) {
    const std::string_view rest = text.substr(std::min(at, text.size()));
    if (rest.empty()) return false;
    if (rest[0] == '\'' || rest[0] == '"') return true;
    if (rest.size() >= 2 && rest[0] == '\xC2' && (rest[1] == '\xBB' || rest[1] == '\xAB')) return true;
    return rest.size() >= 3 && rest[0] == '\xE2' && rest[1] == '\x80' && rest[2] >= '\x98' && rest[2] <= '\x9E';
}

// The length of the longest piece, or run of one, that stands at `at`.
std::size_t KnownLengthAt(std::string_view text, std::size_t at, const Pieces& pieces) {
    std::size_t best = 0;
    for (const std::string& piece : pieces) {
        if (piece.size() > best && text.substr(at, piece.size()) == piece &&
            (piece.size() >= kWholePiece || (EndsQuote(text, at) && StartsQuote(text, at + piece.size())))) {
            best = piece.size();
        }
        if (piece.size() > kPieceRun && at + kPieceRun <= text.size() &&
            piece.find(text.substr(at, kPieceRun)) != npos) {
            std::size_t length = kPieceRun;
            while (at + length < text.size() && piece.find(text.substr(at, length + 1)) != npos) ++length;
            best = std::max(best, length);
        }
    }
    return best;
}

std::string MaskKnown(const std::string& text, const Pieces& pieces) {
    if (pieces.empty()) return text;
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = KnownLengthAt(text, at, pieces);
        if (length == 0) {
            out += text[at++];
        } else {
            out += kMask;
            at += length;
        }
    }
    return out;
}

// The pieces of the last configurations given to RememberSecrets.  Never
// destroyed: a log line may still be written while the program ends.
class RememberedSecrets {
public:
    static RememberedSecrets& Instance() {
        static RememberedSecrets* const pInstance = new RememberedSecrets();
        return *pInstance;
    }

    void Add(Pieces pieces) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (std::find(m_sets.begin(), m_sets.end(), pieces) != m_sets.end()) return;
        m_sets.push_back(std::move(pieces));
        if (m_sets.size() > kMostConfigurations) m_sets.pop_front();
        auto hAll = std::make_shared<Pieces>();
        for (const Pieces& set : m_sets) hAll->insert(hAll->end(), set.begin(), set.end());
        m_hAll = std::move(hAll);
    }

    std::shared_ptr<const Pieces> All() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_hAll;
    }

private:
    static constexpr std::size_t kMostConfigurations = 16;

    mutable std::mutex m_mutex;
    std::deque<Pieces> m_sets;
    std::shared_ptr<const Pieces> m_hAll = std::make_shared<Pieces>();
};

}  // namespace

std::string MaskSecrets(const std::string& text) {
    const std::shared_ptr<const Pieces> hPieces = RememberedSecrets::Instance().All();
    return MaskLibpqQuotations(MaskBySyntax(MaskKnown(text, *hPieces)));
}

std::string MaskSecrets(const std::string& text, const std::string& configuration) {
    return MaskLibpqQuotations(MaskBySyntax(MaskKnown(text, SecretsOf(configuration))));
}

void RememberSecrets(const std::string& configuration) {
    Pieces pieces = SecretsOf(configuration);
    if (!pieces.empty()) RememberedSecrets::Instance().Add(std::move(pieces));
}

}  // namespace historian
