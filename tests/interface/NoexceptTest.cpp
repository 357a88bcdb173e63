// Every exported function is declared noexcept for C++ callers, so an
// exception that escapes one by a fault of the library stops the program in
// the library instead of unwinding into a C host.
#include <type_traits>

#include "kelbo2.h"

namespace {

// Proves at compile time that the listed exported functions carry noexcept in their types; no test
// runs, and a missing noexcept stops the build. The general template answers false, the
// specialization below answers true for noexcept function pointers, and the macro asks the
// question for one function name at a time. This rests on C++17, where noexcept belongs to the
// function type.
template <class Function>
struct IsNoexcept : std::false_type {};
// Result and Arguments are deduced, so functions of different signatures share this one
// specialization. A pointer type without noexcept does not match it and falls back to false.
template <class Result, class... Arguments>
struct IsNoexcept<Result (*)(Arguments...) noexcept> : std::true_type {};

// The function is named only inside decltype, so it is neither called nor needed at link time. The
// macro brings its own semicolon, which is why the uses below have none.
#define KELBO_EXPECT_NOEXCEPT(name) \
    static_assert(IsNoexcept<decltype(&name)>::value, #name " is not declared noexcept");
// The list is kept by hand: an exported function without a line here is not checked.
KELBO_EXPECT_NOEXCEPT(kelbo2_connectionClose)
KELBO_EXPECT_NOEXCEPT(kelbo2_connectionGetCurrentTime)
KELBO_EXPECT_NOEXCEPT(kelbo2_connectionGetNode)
KELBO_EXPECT_NOEXCEPT(kelbo2_connectionGetNumNodes)
KELBO_EXPECT_NOEXCEPT(kelbo2_connectionOpen)
KELBO_EXPECT_NOEXCEPT(kelbo2_connectionReadBatchData)
KELBO_EXPECT_NOEXCEPT(kelbo2_connectionReadBatchDataEx)
KELBO_EXPECT_NOEXCEPT(kelbo2_connectionReadCurrentData)
KELBO_EXPECT_NOEXCEPT(kelbo2_connectionReadDiscreteData)
KELBO_EXPECT_NOEXCEPT(kelbo2_connectionReadHistoricalData)
KELBO_EXPECT_NOEXCEPT(kelbo2_connectionReadHistoricalDataEx)
KELBO_EXPECT_NOEXCEPT(kelbo2_connectionWriteBatchData)
KELBO_EXPECT_NOEXCEPT(kelbo2_connectionWriteBatchDataEx)
KELBO_EXPECT_NOEXCEPT(kelbo2_connectionWriteDiscreteData)
KELBO_EXPECT_NOEXCEPT(kelbo2_connectionWriteHistoricalData)
KELBO_EXPECT_NOEXCEPT(kelbo2_connectionWriteHistoricalDataEx)
KELBO_EXPECT_NOEXCEPT(kelbo2_getIdentity)
KELBO_EXPECT_NOEXCEPT(kelbo2_initialize)
KELBO_EXPECT_NOEXCEPT(kelbo2_nodeGetActiveBatches)
KELBO_EXPECT_NOEXCEPT(kelbo2_nodeGetBatchTimes)
KELBO_EXPECT_NOEXCEPT(kelbo2_nodeGetName)
KELBO_EXPECT_NOEXCEPT(kelbo2_nodeGetNode)
KELBO_EXPECT_NOEXCEPT(kelbo2_nodeGetNumNodes)
KELBO_EXPECT_NOEXCEPT(kelbo2_nodeGetNumTags)
KELBO_EXPECT_NOEXCEPT(kelbo2_nodeGetTag)
KELBO_EXPECT_NOEXCEPT(kelbo2_stringCopy)
KELBO_EXPECT_NOEXCEPT(kelbo2_stringCreate)
KELBO_EXPECT_NOEXCEPT(kelbo2_stringFree)
KELBO_EXPECT_NOEXCEPT(kelbo2_tagGetName)
KELBO_EXPECT_NOEXCEPT(kelbo2_tagGetUpdateTime)
KELBO_EXPECT_NOEXCEPT(kelbo2_uninitialize)
KELBO_EXPECT_NOEXCEPT(kelbo2_updateConfiguration)
KELBO_EXPECT_NOEXCEPT(kelbo2_vectorCreate)
KELBO_EXPECT_NOEXCEPT(kelbo2_vectorFree)
KELBO_EXPECT_NOEXCEPT(kelbo2_vectorGetFloat)
KELBO_EXPECT_NOEXCEPT(kelbo2_vectorGetLength)
KELBO_EXPECT_NOEXCEPT(kelbo2_vectorGetString)
KELBO_EXPECT_NOEXCEPT(kelbo2_vectorGetType)
KELBO_EXPECT_NOEXCEPT(kelbo2_vectorSetFloat)
KELBO_EXPECT_NOEXCEPT(kelbo2_vectorSetNull)
KELBO_EXPECT_NOEXCEPT(kelbo2_vectorSetString)

}  // namespace
