// The runtime's exceptions.  Every one carries a message text (a runtime
// string), which the bridge reads for its log.  They are defined in the runtime
// library so that an exception thrown in an access library module is caught in
// the plug-in as the same type, with its message intact.
#pragma once

#include <exception>
#include <new>
#include <string>

#include "runtime/RuntimeApi.h"
#include "runtime/String.h"

namespace runtime {

class RUNTIME_API Exception : public std::exception {
public:
    explicit Exception(String message);
    ~Exception() override;

    const String& Message() const noexcept { return m_message; }
    // The message as UTF-8, for code that prints it.
    const char* what() const noexcept override;

private:
    String m_message;
    std::string m_utf8;
};

#define RUNTIME_DECLARE_EXCEPTION(Name, Base)          \
    class RUNTIME_API Name : public Base {             \
    public:                                            \
        explicit Name(String message);                 \
        Name();                                        \
        ~Name() override;                              \
    }

// Failures of the runtime itself.
RUNTIME_DECLARE_EXCEPTION(SystemException, Exception);
RUNTIME_DECLARE_EXCEPTION(IndexOutOfRangeException, SystemException);
RUNTIME_DECLARE_EXCEPTION(OutOfMemoryException, SystemException);
RUNTIME_DECLARE_EXCEPTION(OverflowException, SystemException);
RUNTIME_DECLARE_EXCEPTION(InvalidCastException, SystemException);
RUNTIME_DECLARE_EXCEPTION(InvalidOperationException, SystemException);
RUNTIME_DECLARE_EXCEPTION(ObjectDisposedException, InvalidOperationException);
RUNTIME_DECLARE_EXCEPTION(NotSupportedException, SystemException);
RUNTIME_DECLARE_EXCEPTION(ArgumentException, SystemException);
RUNTIME_DECLARE_EXCEPTION(ArgumentNullException, ArgumentException);
RUNTIME_DECLARE_EXCEPTION(ArgumentOutOfRangeException, ArgumentException);
RUNTIME_DECLARE_EXCEPTION(FormatException, SystemException);
RUNTIME_DECLARE_EXCEPTION(IOException, SystemException);
RUNTIME_DECLARE_EXCEPTION(FileNotFoundException, IOException);
RUNTIME_DECLARE_EXCEPTION(FileLoadException, IOException);

#undef RUNTIME_DECLARE_EXCEPTION

// The message text of whatever the current catch block holds: the runtime
// message of a runtime exception, what() of a standard one, a fixed text for
// anything else.  Call only from inside a catch block.  Inline on purpose: the
// rethrow must run in the module whose catch block holds the exception, since
// each module may carry its own copy of the C++ support library.
inline String CurrentExceptionMessage() {
    try {
        throw;
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::bad_alloc&) {
        return String(u"Insufficient memory to continue the execution of the program.");
    } catch (const std::exception& e) {
        return String::FromUtf8(e.what());
    } catch (...) {
        return String(u"An exception of unknown type was raised.");
    }
}

// Out-of-line throws, so that templates in headers need not inline them.
[[noreturn]] RUNTIME_API void ThrowIndexOutOfRange();
[[noreturn]] RUNTIME_API void ThrowArrayTooLarge();

}  // namespace runtime
