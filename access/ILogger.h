#pragma once

#include "runtime/String.h"
#include "access/LogLevel.h"

namespace orvid {

// The access library's logger.
class ILogger {
public:
    virtual ~ILogger() = default;
    // Records one message: the name of the function that reports it, the
    // message text and its level.
    virtual void LogMessage(const runtime::String& source, const runtime::String& message, LogLevel level) = 0;
};

}  // namespace orvid
