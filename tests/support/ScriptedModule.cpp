/*
 * Puts a scripted connection factory into the list of loaded modules for as long as a
 * ScriptedModule lives. The constructor publishes its session before it registers the descriptor,
 * so the factory finds the script as soon as it can be reached, and the destructor undoes the two
 * steps in reverse. Factory, connections and module share that one session.
 */
#include "tests/support/ScriptedModule.h"

#include <algorithm>
#include <stdexcept>

#include "access/AccessConnection.h"
#include "access/LoadedModules.h"
#include "access/ModuleBoundary.h"

namespace scripted {

namespace {

// The session of the living ScriptedModule.  The module boundary's factory is
// a plain function, so it finds its session here.
std::shared_ptr<Session>& CurrentSession() {
    static std::shared_ptr<Session> pSession;
    return pSession;
}

runtime::Ref<orvid::IConnection> CreateScriptedConnection(const runtime::String& configuration) {
    const std::shared_ptr<Session> pSession = CurrentSession();
    if (!pSession) throw runtime::InvalidOperationException(runtime::String(u"No scripted module is registered."));
    pSession->Record("Configuration " + configuration.ToUtf8());
    pSession->configurations.push_back(configuration);
    // Applied after the configuration is stored, so a failed open still leaves its trace.
    pSession->script.failCreate.Apply();
    return MakeConnection(pSession);
}

const orvid::ModuleDescriptor& Descriptor() {
    static const orvid::ModuleDescriptor descriptor{orvid::kModuleInterfaceVersion, orvid::kAdapterModuleName,
                                                     &CreateScriptedConnection};
    return descriptor;
}

}  // namespace

ScriptedModule::ScriptedModule(ConnectionScript script) : m_pSession(std::make_shared<Session>()) {
    // Throwing here leaves the living module registered, since no destructor runs for a half-built
    // object.
    if (CurrentSession()) throw std::logic_error("a ScriptedModule is already registered");
    m_pSession->script = std::move(script);
    CurrentSession() = m_pSession;
    orvid::AddLoadedModule(&Descriptor());
}

ScriptedModule::~ScriptedModule() {
    orvid::RemoveLoadedModule(&Descriptor());
    // Drops this reference only; connections still held keep the session alive.
    CurrentSession().reset();
}

std::vector<std::string> ScriptedModule::CallsStartingWith(const std::string& prefix) const {
    std::vector<std::string> result;
    for (const std::string& call : m_pSession->calls) {
        if (call.compare(0, prefix.size(), prefix) == 0) result.push_back(call);
    }
    return result;
}

std::size_t ScriptedModule::Count(const std::string& call) const {
    return static_cast<std::size_t>(std::count(m_pSession->calls.begin(), m_pSession->calls.end(), call));
}

}  // namespace scripted
