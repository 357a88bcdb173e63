/*
 * Defines the runtime's exception classes and the throw helpers that the array template calls. One
 * macro writes the members of each derived class, and its constructors pass the message down the
 * chain of bases to Exception, which stores it both as a runtime string and as UTF-8.
 */
#include "runtime/Exception.h"

namespace runtime {

// The text is converted from m_message, since the parameter has already been moved from. This
// relies on m_message being declared before m_utf8.
Exception::Exception(String message) : m_message(std::move(message)), m_utf8(m_message.ToUtf8()) {}
Exception::~Exception() = default;
// Converting in the constructor lets this be noexcept; the pointer is valid as long as the
// exception object lives.
const char* Exception::what() const noexcept { return m_utf8.c_str(); }

// The base given here must be the direct base declared in the header, because the constructors
// initialise it by name.
#define RUNTIME_DEFINE_EXCEPTION(Name, Base, DefaultMessage)   \
    Name::Name(String message) : Base(std::move(message)) {}   \
    Name::Name() : Base(String(DefaultMessage)) {}             \
    Name::~Name() = default;

RUNTIME_DEFINE_EXCEPTION(SystemException, Exception, u"System error.")
RUNTIME_DEFINE_EXCEPTION(IndexOutOfRangeException, SystemException,
                         u"Index was outside the bounds of the array.")
RUNTIME_DEFINE_EXCEPTION(OutOfMemoryException, SystemException,
                         u"Insufficient memory to continue the execution of the program.")
RUNTIME_DEFINE_EXCEPTION(OverflowException, SystemException, u"Arithmetic operation resulted in an overflow.")
RUNTIME_DEFINE_EXCEPTION(InvalidCastException, SystemException, u"Specified cast is not valid.")
RUNTIME_DEFINE_EXCEPTION(InvalidOperationException, SystemException,
                         u"Operation is not valid due to the current state of the object.")
RUNTIME_DEFINE_EXCEPTION(ObjectDisposedException, InvalidOperationException,
                         u"Cannot access a disposed object.")
RUNTIME_DEFINE_EXCEPTION(NotSupportedException, SystemException, u"Specified method is not supported.")
RUNTIME_DEFINE_EXCEPTION(ArgumentException, SystemException, u"Value does not fall within the expected range.")
RUNTIME_DEFINE_EXCEPTION(ArgumentNullException, ArgumentException, u"Value cannot be null.")
RUNTIME_DEFINE_EXCEPTION(ArgumentOutOfRangeException, ArgumentException,
                         u"Specified argument was out of the range of valid values.")
RUNTIME_DEFINE_EXCEPTION(FormatException, SystemException, u"Input string was not in a correct format.")
RUNTIME_DEFINE_EXCEPTION(IOException, SystemException, u"I/O error occurred.")
RUNTIME_DEFINE_EXCEPTION(FileNotFoundException, IOException, u"Unable to find the specified file.")
RUNTIME_DEFINE_EXCEPTION(FileLoadException, IOException, u"Could not load the specified file.")

#undef RUNTIME_DEFINE_EXCEPTION

void ThrowIndexOutOfRange() { throw IndexOutOfRangeException(); }

// Has its own text because the default message speaks of exhausted memory, while here the
// requested length itself is over the limit.
void ThrowArrayTooLarge() { throw OutOfMemoryException(String(u"Array dimensions exceeded supported range.")); }

}  // namespace runtime
