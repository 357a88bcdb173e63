#pragma once

#include "runtime/Array.h"
#include "runtime/DateTime.h"
#include "runtime/Enumerable.h"
#include "runtime/Object.h"
#include "runtime/Ref.h"
#include "runtime/String.h"
#include "access/ILogger.h"
#include "access/INode.h"
#include "access/ITag.h"

namespace orvid {

using runtime::ObjectArray;
// An array of value arrays, one per row; a row may be null or replaced whole.
using ObjectArrayArray = runtime::Array<runtime::Ref<runtime::ObjectArray>>;
using NodeEnumerable = runtime::IEnumerable<runtime::Ref<INode>>;

// The access library's connection to the process-data system.  It is also the
// logger that the bridge logs through.  Every failure is an exception.  The
// reads fill the arrays they are given in place: an empty slot means no value.
class IConnection : public ILogger, public runtime::IDisposable {
public:
    // The top-level nodes, enumerated once, in order.
    virtual runtime::Ref<NodeEnumerable> Nodes() = 0;
    // The server's current date-time.
    virtual runtime::DateTime CurrentTime() = 0;
    // Slot i of values: the current value of tags[i].
    virtual void ReadCurrentData(const runtime::Ref<ITagArray>& tags, const runtime::Ref<ObjectArray>& values) = 0;
    // Row r, slot t: the value of tags[t] at start + r * interval.
    virtual void ReadHistoricalData(const runtime::Ref<ITagArray>& tags, const runtime::Ref<ObjectArrayArray>& rows,
                                    runtime::DateTime start, runtime::TimeSpan interval) = 0;
    // Slot t of values: the value of tags[t] for the batch that batch and hint select.
    virtual void ReadBatchData(const runtime::Ref<ITagArray>& tags, const runtime::Ref<ObjectArray>& values,
                               const runtime::String& batch, runtime::DateTime hint) = 0;
    // Element t of data: a new value array with the discrete values of tags[t]
    // for the batch, or left null.
    virtual void ReadDiscreteData(const runtime::Ref<ITagArray>& tags, const runtime::Ref<ObjectArrayArray>& data,
                                  const runtime::String& batch, runtime::DateTime hint) = 0;
};

}  // namespace orvid
