// The scripted access library: an in-memory stand-in for the access library
// that behaviour tests drive through the kelbo2_* functions.
//
// A test describes the tree, says which calls raise, and registers the module
// for its own duration:
//
//   using namespace scripted;
//   ConnectionScript script;
//   script.nodes = {
//       Node("A").Nodes({Node("B").FailName(Fault::Raise("boom"))})
//                .Tags({Tag("t1").UpdatedAt(runtime::DateTime(2020, 1, 1, 0, 0, 0, runtime::DateTimeKind::Utc))}),
//       Node("C").NullName().FailNumTags(Fault::Raise<runtime::IOException>("disk")),
//       Node("D").ReportNodes(-1),               // a count that lies
//   };
//   script.readCurrent = [](const auto& tags, const auto& values) {
//       (*values)[0] = runtime::Object::BoxDouble(1.5);
//   };
//   ScriptedModule module(std::move(script));
//   kelbo2_connectionOpen("", &hConnection);     // reaches the factory above
//   EXPECT_EQ(module.CallsStartingWith("Log "), ...);
//
// Faults: Fault::Raise<E>(message) throws the runtime exception E (default
// InvalidOperationException) with that message, Fault::BadAlloc() throws
// std::bad_alloc, Fault::Foreign() throws ForeignError, which belongs to no
// exception hierarchy.  A fault keyed by an ordinal (failMoveNext, failCurrent,
// failLog) raises at that call only, counting from 0 per connection or
// enumerator; the others raise at every call.
//
// Nodes and tags are made anew by every Current, GetNode and GetTag, so each
// reference the plug-in holds is the only one, and the "Release Node A" /
// "Release Tag t1" entries of the call log show when it lets go.  A call that
// raises is recorded before it raises.  The reads record their arguments
// (Reads()) and then call the test's hook, which may fill, replace or null
// slots and rows or raise.
//
// Nodes and tags point into the script's tree: one used after nodes or tags
// were added or removed while it lived fails the running test instead of
// reading freed memory (see ScriptedModule::Script).
#pragma once

#include "tests/support/Fault.h"
#include "tests/support/Script.h"
#include "tests/support/ScriptedModule.h"
#include "tests/support/ScriptedObjects.h"
