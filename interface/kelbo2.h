/*
 * kelbo2.h -- the C interface of the OrvidAccess.Kelbo data-source plug-in.
 *
 * A host loads the plug-in, calls kelbo2_initialize once, opens connections
 * described by configuration strings, walks their node and tag trees, reads
 * tag values into vectors, and calls kelbo2_uninitialize when done.
 *
 * Conventions shared by every function:
 *
 *  - Every function returns a kelbo2_status_enum and delivers results through
 *    out-parameters.  Out-parameters are written only when the function returns
 *    KELBO2_STATUS_OK; with any other status the caller's variables keep what
 *    they held.  The one exception is the length written by kelbo2_stringCopy.
 *  - Arguments are tested first.  A null pointer, an index at or beyond the end
 *    of its list, a zero count or length, a negative time or an end before a
 *    start gives KELBO2_STATUS_INVALID_ARGUMENT before any work is done.
 *  - No exception or other failure of the library escapes a function: failures
 *    of the access library, exhausted memory and size limits give
 *    KELBO2_STATUS_ERROR.  A read whose values would need more memory than
 *    the process can get now gives KELBO2_STATUS_ERROR at once, before it
 *    allocates.  What the process can get is the least of: the memory
 *    available, not the machine's (Linux: MemAvailable; Windows: the
 *    available physical memory and the free virtual address space); what its
 *    control groups allow beyond what they hold (memory.max, or cgroup v1's
 *    memory.limit_in_bytes); what RLIMIT_AS and RLIMIT_DATA leave beside
 *    what it maps; on Windows what the memory limits of its job object
 *    leave.  The plug-in writes to the access library's log only while it
 *    builds a tree, so it logs no reason for this refusal; the host can tell
 *    it from its own request by the estimate, in a 64-bit build: 24 bytes per
 *    tag, 176 per row and 64 per cell, a row being one observation of a
 *    history and the one row of a current or batch read, with one cell per
 *    tag.  A discrete read counts 200 bytes per tag before it asks the access
 *    library, then 176 per tag and 48 per value delivered.  A read estimated
 *    at 64 MiB or less is not checked.  So 2147483647 observations of one tag
 *    (about 515 GB) are refused on any machine, without a reason logged.
 *  - Text passed in is zero-terminated UTF-8 (const char*); ill-formed UTF-8 is
 *    not refused, it reaches the access library with U+FFFD in place of each
 *    ill-formed sequence.  Text handed out always travels in string handles,
 *    which are length-counted byte strings and may hold zero bytes.
 *  - Points in time and durations are signed 32-bit counts of seconds since
 *    1970-01-01 00:00:00 UTC (kelbo2_long).  Times computed in 64 bits reach
 *    the caller as their low 32 bits, so 2038-01-19 03:14:08 UTC arrives as
 *    -2147483648.  -1 stands for "no time" where the access library reports
 *    its minimum or maximum date-time.
 *  - Handles are plain addresses and are checked for null only.  Connection,
 *    vector and string handles belong to the caller, who frees each exactly
 *    once.  Node and tag handles belong to their connection and stay valid
 *    until it is closed.  Vector and string handles do not depend on the
 *    connection, node or vector they came from and outlive it.  The library
 *    keeps no table of live handles, so it cannot tell a freed handle, or a
 *    node or tag handle of a closed connection, from a live one: using such a
 *    handle is the host's fault, and its effect is undefined.
 *  - The library creates no threads and takes no locks.  Calls on different
 *    connections, vectors and strings are independent; calls on one object
 *    must not overlap a call that frees or changes it.  Several threads may
 *    read through one connection at once (its reads, node and tag queries
 *    and current time): the access library module makes each such call safe
 *    and runs them in parallel.  kelbo2_initialize and kelbo2_uninitialize
 *    may be called from any thread.
 *  - Threads in the host's process: a connection whose configuration sets
 *    ParallelReads=N (N from 2 to 64) splits one historical, current or
 *    sample read of many tags over up to N of its sessions.  For that call
 *    the access library module starts up to N - 1 worker threads in the
 *    host's process, each reading a part of the tags on a session of its
 *    own in the snapshot of the calling thread's session, and joins every
 *    one of them before the call returns: no thread runs between calls or
 *    outlives one.  A small read, or one where the sessions cannot share a
 *    snapshot, runs on the calling thread alone, as it always does without
 *    the key (0 and 1 are the same as none).
 */
#ifndef KELBO2_H
#define KELBO2_H

#include <limits.h>

#if !defined(_WIN32) && LONG_MAX != 2147483647L
#include <stdint.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The interface's `long`: exactly 32 bits, signed, on every platform.  On
 * Windows (and wherever `long` is 32 bits) it is `long` itself. */
#if defined(_WIN32) || LONG_MAX == 2147483647L
typedef long kelbo2_long;
#else
typedef int32_t kelbo2_long;
#endif

#if defined(_WIN32)
#define KELBO2_CALL __cdecl
#if defined(KELBO2_BUILDING_PLUGIN)
#define KELBO2_API __declspec(dllexport)
#else
#define KELBO2_API
#endif
#else
#define KELBO2_CALL
#if defined(KELBO2_BUILDING_PLUGIN)
#define KELBO2_API __attribute__((visibility("default")))
#else
#define KELBO2_API
#endif
#endif

/* Every function is declared noexcept in C++: no exception leaves the
 * library.  Should one escape a function by a fault of the library, it stops
 * the program inside the library, where it shows, rather than unwinding
 * through a host's C frames. */
#if defined(__cplusplus)
#define KELBO2_NOEXCEPT noexcept
#else
#define KELBO2_NOEXCEPT
#endif

/* Status of every call. */
typedef enum kelbo2_status_enum {
    /* The function did its work and wrote its out-parameters. */
    KELBO2_STATUS_OK = 0,
    /* The arguments passed their tests but the work failed. */
    KELBO2_STATUS_ERROR = 1,
    /* An argument test failed; nothing was done. */
    KELBO2_STATUS_INVALID_ARGUMENT = 2,
    /* Only from the five write functions. */
    KELBO2_STATUS_NOT_SUPPORTED = 3,
    /* Only from kelbo2_stringCopy: the string is longer than the buffer. */
    KELBO2_STATUS_BUFFER_TOO_SMALL = 4
} kelbo2_status_enum;

/* Type of one cell of a vector. */
typedef enum kelbo2_value_type_enum {
    KELBO2_VALUE_NULL = 0,   /* no value */
    KELBO2_VALUE_STRING = 1, /* a UTF-8 text */
    KELBO2_VALUE_FLOAT = 2   /* a 32-bit IEEE 754 number */
} kelbo2_value_type_enum;

/* Opaque handles.  The structures are never defined. */
typedef struct kelbo2_connection_struct kelbo2_connection_struct;
typedef struct kelbo2_node_struct kelbo2_node_struct;
typedef struct kelbo2_tag_struct kelbo2_tag_struct;
typedef struct kelbo2_vector_struct kelbo2_vector_struct;
typedef struct kelbo2_string_struct kelbo2_string_struct;

/* ------------------------------------------------------------------------ */
/* Library lifecycle and identity                                            */
/* ------------------------------------------------------------------------ */

/* Switches on the loading of the access library's modules from the plug-in's
 * own directory.  Call it once after loading the plug-in and before the first
 * kelbo2_connectionOpen.  Each call adds one registration; the loading stays
 * on while at least one registration is left.  Always KELBO2_STATUS_OK. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_initialize(void) KELBO2_NOEXCEPT;

/* Removes one registration made by kelbo2_initialize (never below none).
 * Open connections, vectors and strings are not touched; modules already
 * loaded stay loaded.  Always KELBO2_STATUS_OK, also without an earlier
 * kelbo2_initialize. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_uninitialize(void) KELBO2_NOEXCEPT;

/* Makes a new string handle holding the library's identity text: the product
 * text, a blank and the build's date and time in parentheses, for example
 * "Orvid Access Kelbo (Sep  2 2022 11:11:34)" (41 bytes).  The caller frees
 * *phIdentity with kelbo2_stringFree.
 * KELBO2_STATUS_INVALID_ARGUMENT: phIdentity is null.
 * KELBO2_STATUS_ERROR: the string could not be made. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_getIdentity(kelbo2_string_struct** phIdentity) KELBO2_NOEXCEPT;

/* Starts the configuration tool OrvidAccess.Config.exe from the plug-in's own
 * directory with the configuration text as its one argument, without waiting
 * for it, and hands back a new string handle holding the bytes of
 * szConfiguration up to its terminating zero.  The caller frees
 * *phNewConfiguration with kelbo2_stringFree.
 * Every user of the machine can read a program's arguments, so a text that
 * may hold a password ("password" in any case, also percent-escaped, or a URI
 * with a user part "scheme://user...@") is not passed as the argument: the
 * tool gets the argument "-" and reads the text from its standard input, a
 * pipe that the plug-in fills before it returns and of which it keeps no end.
 * The text "-" itself goes the same way.  The tool inherits no other file or
 * handle of the host than its standard ones.
 * KELBO2_STATUS_INVALID_ARGUMENT: szConfiguration or phNewConfiguration is
 * null; no process is started.
 * KELBO2_STATUS_ERROR: the tool could not be started. */
KELBO2_API kelbo2_status_enum KELBO2_CALL
kelbo2_updateConfiguration(const char* szConfiguration, kelbo2_string_struct** phNewConfiguration) KELBO2_NOEXCEPT;

/* ------------------------------------------------------------------------ */
/* Connections                                                               */
/* ------------------------------------------------------------------------ */

/* Opens a connection through the access library with the configuration
 * string, passed on unread, and builds the whole tree of nodes and tags at
 * once.  A node or tag that the access library fails to deliver is logged
 * through the access library's logger and left out, so positions in the tree
 * can differ from the access library's indexes.  The caller closes
 * *phConnection with kelbo2_connectionClose.
 * KELBO2_STATUS_INVALID_ARGUMENT: szConfiguration or phConnection is null.
 * KELBO2_STATUS_ERROR: the access library's connection could not be made (its
 * module writes the reason to the log the configuration names), or its module
 * was not found: it is looked for only beside the plug-in, and only after
 * kelbo2_initialize. */
KELBO2_API kelbo2_status_enum KELBO2_CALL
kelbo2_connectionOpen(const char* szConfiguration, kelbo2_connection_struct** phConnection) KELBO2_NOEXCEPT;

/* Destroys the connection's tree, then disposes the access library's
 * connection.  Its node and tag handles become invalid; vectors and strings
 * obtained through it stay valid.  A null hConnection does nothing.  Always
 * KELBO2_STATUS_OK. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionClose(kelbo2_connection_struct* hConnection) KELBO2_NOEXCEPT;

/* Writes the number of top-level nodes to *puNumNodes.
 * KELBO2_STATUS_INVALID_ARGUMENT: hConnection or puNumNodes is null. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionGetNumNodes(kelbo2_connection_struct* hConnection,
                                                                       unsigned int* puNumNodes) KELBO2_NOEXCEPT;

/* Writes the handle of the top-level node at position uNodeIndex to *phNode.
 * The handle belongs to the connection.  Asking twice gives the same handle.
 * KELBO2_STATUS_INVALID_ARGUMENT: hConnection or phNode is null, or
 * uNodeIndex is not less than the number of top-level nodes. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionGetNode(kelbo2_connection_struct* hConnection,
                                                                   unsigned int uNodeIndex,
                                                                   kelbo2_node_struct** phNode) KELBO2_NOEXCEPT;

/* Asks the access library for the server's current time and writes it to
 * *ptimeCurrent in Unix seconds (-1 for the minimum or maximum date-time).
 * KELBO2_STATUS_INVALID_ARGUMENT: hConnection or ptimeCurrent is null.
 * KELBO2_STATUS_ERROR: the access library failed. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionGetCurrentTime(kelbo2_connection_struct* hConnection,
                                                                          kelbo2_long* ptimeCurrent) KELBO2_NOEXCEPT;

/* ------------------------------------------------------------------------ */
/* Reads                                                                     */
/*                                                                           */
/* Every read takes a run of uNumTags tag handles of the connection; the     */
/* same handle may appear more than once.  A null handle among them gives    */
/* KELBO2_STATUS_INVALID_ARGUMENT before the access library is asked.  A     */
/* value of a type other than text, single or double reaches the caller as a */
/* null cell.  The caller frees every vector it receives with                */
/* kelbo2_vectorFree.  A read that fails writes no out-parameter, leaves no  */
/* vector behind and leaves the connection usable.                           */
/* ------------------------------------------------------------------------ */

/* Reads the current value of each tag into one new vector: cell i belongs to
 * phTags[i].
 * KELBO2_STATUS_INVALID_ARGUMENT: hConnection, phTags or phVector is null,
 * uNumTags is 0, or one of the tag handles is null.
 * KELBO2_STATUS_ERROR: the access library or the conversion failed. */
KELBO2_API kelbo2_status_enum KELBO2_CALL
kelbo2_connectionReadCurrentData(kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags,
                                 unsigned int uNumTags, kelbo2_vector_struct** phVector) KELBO2_NOEXCEPT;

/* Reads the value of each tag at one point in time into one new vector,
 * written to *phVector.  Exactly kelbo2_connectionReadHistoricalDataEx with
 * timeStart = timeObservation, timeInterval = 0 and uNumObservations = 1. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionReadHistoricalData(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags,
    kelbo2_long timeObservation, kelbo2_vector_struct** phVector) KELBO2_NOEXCEPT;

/* Reads the tags at uNumObservations equally spaced points in time, the first
 * at timeStart, each timeInterval seconds after the one before.  On success
 * phVector[r] receives a new vector for observation r, with cell t belonging
 * to phTags[t]; all uNumObservations elements are written, or none.
 * KELBO2_STATUS_INVALID_ARGUMENT: hConnection, phTags or phVector is null,
 * uNumTags or uNumObservations is 0, timeStart or timeInterval is negative,
 * or one of the tag handles is null.
 * KELBO2_STATUS_ERROR: the access library or the conversion failed, or the
 * series is too large. */
KELBO2_API kelbo2_status_enum KELBO2_CALL
kelbo2_connectionReadHistoricalDataEx(kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags,
                                      unsigned int uNumTags, kelbo2_long timeStart, kelbo2_long timeInterval,
                                      unsigned int uNumObservations, kelbo2_vector_struct** phVector) KELBO2_NOEXCEPT;

/* Reads each tag's value for the batch named szBatch, using the machine's
 * current time as the hint.  Exactly kelbo2_connectionReadBatchDataEx with
 * timeHint = the low 32 bits of the C runtime's clock; from 2038-01-19
 * 03:14:08 UTC on that hint reads as negative and the call answers
 * KELBO2_STATUS_INVALID_ARGUMENT. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionReadBatchData(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags, const char* szBatch,
    kelbo2_vector_struct** phVector) KELBO2_NOEXCEPT;

/* Reads each tag's value for the batch that szBatch and timeHint select into
 * one new vector: cell t belongs to phTags[t].  Which batch the pair selects
 * is the access library's matter.
 * KELBO2_STATUS_INVALID_ARGUMENT: hConnection, phTags, szBatch or phVector is
 * null, uNumTags is 0, timeHint is negative, or one of the tag handles is
 * null.
 * KELBO2_STATUS_ERROR: the access library or the conversion failed. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionReadBatchDataEx(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags, const char* szBatch,
    kelbo2_long timeHint, kelbo2_vector_struct** phVector) KELBO2_NOEXCEPT;

/* Reads the discrete (sample) data of each tag for the batch that szBatch and
 * timeHint select.  On success phTagVector[t] receives a new vector holding
 * the values of phTags[t], as long as that tag's data (0 for a tag without
 * data); all uNumTags elements are written, or none.
 * KELBO2_STATUS_INVALID_ARGUMENT: hConnection, phTags, szBatch or phTagVector
 * is null, uNumTags is 0, timeHint is negative, or one of the tag handles is
 * null.
 * KELBO2_STATUS_ERROR: the access library or the conversion failed. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionReadDiscreteData(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags, const char* szBatch,
    kelbo2_long timeHint, kelbo2_vector_struct** phTagVector) KELBO2_NOEXCEPT;

/* ------------------------------------------------------------------------ */
/* Writes: not supported.  Each of the five answers KELBO2_STATUS_NOT_SUPPORTED */
/* at once; no argument is tested, read or written.                          */
/* ------------------------------------------------------------------------ */

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionWriteHistoricalData(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags,
    kelbo2_long timeObservation, kelbo2_vector_struct* hVector) KELBO2_NOEXCEPT;

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionWriteHistoricalDataEx(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags,
    kelbo2_long timeStart, kelbo2_long timeInterval, unsigned int uNumObservations,
    kelbo2_vector_struct* const* phVector) KELBO2_NOEXCEPT;

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionWriteBatchData(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags, const char* szBatch,
    kelbo2_vector_struct* hVector) KELBO2_NOEXCEPT;

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionWriteBatchDataEx(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags, const char* szBatch,
    kelbo2_long timeHint, kelbo2_vector_struct* hVector) KELBO2_NOEXCEPT;

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionWriteDiscreteData(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags, const char* szBatch,
    kelbo2_long timeHint, kelbo2_vector_struct* const* phTagVector) KELBO2_NOEXCEPT;

/* ------------------------------------------------------------------------ */
/* Nodes and tags                                                            */
/*                                                                           */
/* Names, children and tags are those stored when the connection was opened; */
/* only the update time and the batch queries ask the access library again.  */
/* ------------------------------------------------------------------------ */

/* Makes a new string handle holding the node's name, up to its first zero
 * byte (length 0 for a name the access library gave as null or empty).  The
 * caller frees *phName with kelbo2_stringFree.
 * KELBO2_STATUS_INVALID_ARGUMENT: hNode or phName is null.
 * KELBO2_STATUS_ERROR: memory ran out. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_nodeGetName(kelbo2_node_struct* hNode,
                                                             kelbo2_string_struct** phName) KELBO2_NOEXCEPT;

/* Writes the number of child nodes to *puNumNodes.
 * KELBO2_STATUS_INVALID_ARGUMENT: hNode or puNumNodes is null. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_nodeGetNumNodes(kelbo2_node_struct* hNode,
                                                                 unsigned int* puNumNodes) KELBO2_NOEXCEPT;

/* Writes the handle of the child node at position uNodeIndex to *phNode.
 * KELBO2_STATUS_INVALID_ARGUMENT: hNode or phNode is null, or uNodeIndex is
 * not less than the number of child nodes. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_nodeGetNode(kelbo2_node_struct* hNode, unsigned int uNodeIndex,
                                                             kelbo2_node_struct** phNode) KELBO2_NOEXCEPT;

/* Writes the number of tags of the node to *puNumTags.
 * KELBO2_STATUS_INVALID_ARGUMENT: hNode or puNumTags is null. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_nodeGetNumTags(kelbo2_node_struct* hNode,
                                                                unsigned int* puNumTags) KELBO2_NOEXCEPT;

/* Writes the handle of the tag at position uTagIndex to *phTag.
 * KELBO2_STATUS_INVALID_ARGUMENT: hNode or phTag is null, or uTagIndex is not
 * less than the number of tags. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_nodeGetTag(kelbo2_node_struct* hNode, unsigned int uTagIndex,
                                                            kelbo2_tag_struct** phTag) KELBO2_NOEXCEPT;

/* Asks the access library for the batches active on the node between
 * timeStart and timeEnd and writes a new vector to *phVector, one string cell
 * per batch in the access library's order (length 0 for none).  Each cell
 * holds the name, a zero byte, the begin, a zero byte and the end, the times
 * as decimal Unix seconds in full 64-bit range (-1 for no time).  The caller
 * frees the vector with kelbo2_vectorFree.
 * KELBO2_STATUS_INVALID_ARGUMENT: hNode or phVector is null, timeStart or
 * timeEnd is negative, or timeEnd is less than timeStart.
 * KELBO2_STATUS_ERROR: the access library or the conversion failed. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_nodeGetActiveBatches(kelbo2_node_struct* hNode, kelbo2_long timeStart,
                                                                      kelbo2_long timeEnd,
                                                                      kelbo2_vector_struct** phVector) KELBO2_NOEXCEPT;

/* Asks the access library for the begin and end of the batch that szBatch
 * and timeHint select and writes them to *ptimeStart and *ptimeEnd in Unix
 * seconds (-1 for no time).
 * KELBO2_STATUS_INVALID_ARGUMENT: hNode, szBatch, ptimeStart or ptimeEnd is
 * null, or timeHint is negative.
 * KELBO2_STATUS_ERROR: the access library failed (for example, no such
 * batch). */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_nodeGetBatchTimes(kelbo2_node_struct* hNode, const char* szBatch,
                                                                   kelbo2_long timeHint, kelbo2_long* ptimeStart,
                                                                   kelbo2_long* ptimeEnd) KELBO2_NOEXCEPT;

/* Makes a new string handle holding the tag's name, up to its first zero
 * byte.  The caller frees *phName with kelbo2_stringFree.
 * KELBO2_STATUS_INVALID_ARGUMENT: hTag or phName is null.
 * KELBO2_STATUS_ERROR: memory ran out. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_tagGetName(kelbo2_tag_struct* hTag,
                                                            kelbo2_string_struct** phName) KELBO2_NOEXCEPT;

/* Asks the access library when the tag's value was last updated and writes
 * it to *ptimeUpdate in Unix seconds (-1 for no time).
 * KELBO2_STATUS_INVALID_ARGUMENT: hTag or ptimeUpdate is null.
 * KELBO2_STATUS_ERROR: the access library failed. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_tagGetUpdateTime(kelbo2_tag_struct* hTag,
                                                                  kelbo2_long* ptimeUpdate) KELBO2_NOEXCEPT;

/* ------------------------------------------------------------------------ */
/* Vectors                                                                   */
/*                                                                           */
/* A vector is a run of cells whose length is fixed when it is made.  Each    */
/* cell is null, a text or a float.  Every indexed function refuses an index */
/* not less than the length with KELBO2_STATUS_INVALID_ARGUMENT.             */
/* ------------------------------------------------------------------------ */

/* Makes a new vector of uLength null cells.  The caller frees *phVector with
 * kelbo2_vectorFree.
 * KELBO2_STATUS_INVALID_ARGUMENT: uLength is 0 or phVector is null.
 * KELBO2_STATUS_ERROR: memory ran out. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorCreate(unsigned int uLength,
                                                              kelbo2_vector_struct** phVector) KELBO2_NOEXCEPT;

/* Frees the vector and its cells.  A null hVector does nothing.  Always
 * KELBO2_STATUS_OK. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorFree(kelbo2_vector_struct* hVector) KELBO2_NOEXCEPT;

/* Writes the number of cells to *puLength.
 * KELBO2_STATUS_INVALID_ARGUMENT: hVector or puLength is null. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorGetLength(kelbo2_vector_struct* hVector,
                                                                 unsigned int* puLength) KELBO2_NOEXCEPT;

/* Writes the type of cell uIndex to *peValueType.
 * KELBO2_STATUS_INVALID_ARGUMENT: hVector or peValueType is null, or the
 * index is beyond the vector. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorGetType(kelbo2_vector_struct* hVector, unsigned int uIndex,
                                                               kelbo2_value_type_enum* peValueType) KELBO2_NOEXCEPT;

/* Makes cell uIndex a null cell.
 * KELBO2_STATUS_INVALID_ARGUMENT: hVector is null, or the index is beyond the
 * vector. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorSetNull(kelbo2_vector_struct* hVector,
                                                               unsigned int uIndex) KELBO2_NOEXCEPT;

/* Makes a new string handle holding every byte of the text of cell uIndex,
 * zero bytes included.  The cell is unchanged; the caller frees *phValue with
 * kelbo2_stringFree.
 * KELBO2_STATUS_INVALID_ARGUMENT: hVector or phValue is null, or the index is
 * beyond the vector.
 * KELBO2_STATUS_ERROR: the cell is not a string cell, or memory ran out. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorGetString(kelbo2_vector_struct* hVector, unsigned int uIndex,
                                                                 kelbo2_string_struct** phValue) KELBO2_NOEXCEPT;

/* Makes cell uIndex a string cell holding the bytes of szValue before its
 * first zero byte; an empty text gives a string cell, not a null cell.
 * KELBO2_STATUS_INVALID_ARGUMENT: hVector or szValue is null, or the index is
 * beyond the vector.
 * KELBO2_STATUS_ERROR: memory ran out; the cell is unchanged. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorSetString(kelbo2_vector_struct* hVector, unsigned int uIndex,
                                                                 const char* szValue) KELBO2_NOEXCEPT;

/* Writes the value of cell uIndex to *pfValue.
 * KELBO2_STATUS_INVALID_ARGUMENT: hVector or pfValue is null, or the index is
 * beyond the vector.
 * KELBO2_STATUS_ERROR: the cell is not a float cell. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorGetFloat(kelbo2_vector_struct* hVector, unsigned int uIndex,
                                                                float* pfValue) KELBO2_NOEXCEPT;

/* Makes cell uIndex a float cell holding fValue unchanged (NaN and the
 * infinities included).
 * KELBO2_STATUS_INVALID_ARGUMENT: hVector is null, or the index is beyond the
 * vector. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorSetFloat(kelbo2_vector_struct* hVector, unsigned int uIndex,
                                                                float fValue) KELBO2_NOEXCEPT;

/* ------------------------------------------------------------------------ */
/* String handles                                                            */
/* ------------------------------------------------------------------------ */

/* Makes a new string handle holding the bytes of szString before its first
 * zero byte (length 0 for an empty text).  The caller frees *phString with
 * kelbo2_stringFree.
 * KELBO2_STATUS_INVALID_ARGUMENT: szString or phString is null.
 * KELBO2_STATUS_ERROR: memory ran out. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_stringCreate(const char* szString,
                                                              kelbo2_string_struct** phString) KELBO2_NOEXCEPT;

/* Frees a string handle.  A null hString does nothing.  Always
 * KELBO2_STATUS_OK. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_stringFree(kelbo2_string_struct* hString) KELBO2_NOEXCEPT;

/* Copies the string's bytes into the caller's buffer, without a terminating
 * zero.  On entry *puLength is the buffer's capacity in bytes; the function
 * then stores the string's length L in *puLength before anything else, so the
 * caller learns L also when the status is not OK.  A capacity equal to L
 * suffices; bytes of the buffer from index L on are left as they were.  The
 * usual sequence is a first call with capacity 0 and a null buffer to learn
 * L, then a second call with a buffer of L bytes.
 * KELBO2_STATUS_INVALID_ARGUMENT: hString or puLength is null (nothing is
 * read or written), or szBuffer is null for a non-empty string that fits.
 * KELBO2_STATUS_BUFFER_TOO_SMALL: L is greater than the capacity; the buffer
 * is untouched. */
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_stringCopy(kelbo2_string_struct* hString, char* szBuffer,
                                                            unsigned int* puLength) KELBO2_NOEXCEPT;

/* ------------------------------------------------------------------------ */
/* Loading the plug-in                                                       */
/*                                                                           */
/* The plug-in is one file of a folder that is kept whole: the plug-in       */
/* (OrvidAccess.Kelbo.so, OrvidAccess.Kelbo.dll on Windows), the runtime     */
/* library it shares with the access library's modules                       */
/* (OrvidAccess.Runtime.so or .dll), the access library module               */
/* OrvidAccess.Adapter.dll and the configuration tool                        */
/* OrvidAccess.Config.exe.  The plug-in looks for its modules and the tool   */
/* in its own folder only, never beside the host or on a search path, so the */
/* folder may lie anywhere.                                                  */
/*                                                                           */
/* A host loads the plug-in by its full path, so that exactly that file is   */
/* loaded and the files it needs are found beside it:                        */
/*   Linux:   dlopen("/opt/app/kelbo/OrvidAccess.Kelbo.so",                  */
/*                   RTLD_NOW | RTLD_LOCAL)                                  */
/*            (the plug-in finds its runtime library through $ORIGIN)        */
/*   Windows: LoadLibraryW(L"C:\\App\\Kelbo\\OrvidAccess.Kelbo.dll")         */
/*            (a plain LoadLibraryW of the full path is enough, from any     */
/*            folder, as is LoadLibraryExW with                              */
/*            LOAD_WITH_ALTERED_SEARCH_PATH: the plug-in imports only        */
/*            system DLLs when it is loaded and loads                        */
/*            OrvidAccess.Runtime.dll from its own folder at its first call  */
/*            into it; without the runtime beside it the load fails)         */
/* It then resolves each function by its undecorated name (dlsym,            */
/* GetProcAddress) into the pointer type of the same name with the suffix    */
/* _fn below, calls kelbo2_initialize before the first connection and        */
/* kelbo2_uninitialize after the last.  Keep the plug-in loaded until the    */
/* process ends: the modules it loaded stay in the process.                  */
/* ------------------------------------------------------------------------ */

typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_initialize_fn)(void);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_uninitialize_fn)(void);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_getIdentity_fn)(kelbo2_string_struct** phIdentity);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_updateConfiguration_fn)(
    const char* szConfiguration, kelbo2_string_struct** phNewConfiguration);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_connectionOpen_fn)(
    const char* szConfiguration, kelbo2_connection_struct** phConnection);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_connectionClose_fn)(kelbo2_connection_struct* hConnection);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_connectionGetNumNodes_fn)(
    kelbo2_connection_struct* hConnection, unsigned int* puNumNodes);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_connectionGetNode_fn)(
    kelbo2_connection_struct* hConnection, unsigned int uNodeIndex, kelbo2_node_struct** phNode);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_connectionGetCurrentTime_fn)(
    kelbo2_connection_struct* hConnection, kelbo2_long* ptimeCurrent);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_connectionReadCurrentData_fn)(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags,
    kelbo2_vector_struct** phVector);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_connectionReadHistoricalData_fn)(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags,
    kelbo2_long timeObservation, kelbo2_vector_struct** phVector);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_connectionReadHistoricalDataEx_fn)(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags,
    kelbo2_long timeStart, kelbo2_long timeInterval, unsigned int uNumObservations, kelbo2_vector_struct** phVector);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_connectionReadBatchData_fn)(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags,
    const char* szBatch, kelbo2_vector_struct** phVector);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_connectionReadBatchDataEx_fn)(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags,
    const char* szBatch, kelbo2_long timeHint, kelbo2_vector_struct** phVector);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_connectionReadDiscreteData_fn)(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags,
    const char* szBatch, kelbo2_long timeHint, kelbo2_vector_struct** phTagVector);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_connectionWriteHistoricalData_fn)(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags,
    kelbo2_long timeObservation, kelbo2_vector_struct* hVector);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_connectionWriteHistoricalDataEx_fn)(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags,
    kelbo2_long timeStart, kelbo2_long timeInterval, unsigned int uNumObservations,
    kelbo2_vector_struct* const* phVector);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_connectionWriteBatchData_fn)(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags,
    const char* szBatch, kelbo2_vector_struct* hVector);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_connectionWriteBatchDataEx_fn)(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags,
    const char* szBatch, kelbo2_long timeHint, kelbo2_vector_struct* hVector);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_connectionWriteDiscreteData_fn)(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags,
    const char* szBatch, kelbo2_long timeHint, kelbo2_vector_struct* const* phTagVector);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_nodeGetName_fn)(
    kelbo2_node_struct* hNode, kelbo2_string_struct** phName);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_nodeGetNumNodes_fn)(
    kelbo2_node_struct* hNode, unsigned int* puNumNodes);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_nodeGetNode_fn)(
    kelbo2_node_struct* hNode, unsigned int uNodeIndex, kelbo2_node_struct** phNode);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_nodeGetNumTags_fn)(kelbo2_node_struct* hNode, unsigned int* puNumTags);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_nodeGetTag_fn)(
    kelbo2_node_struct* hNode, unsigned int uTagIndex, kelbo2_tag_struct** phTag);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_nodeGetActiveBatches_fn)(
    kelbo2_node_struct* hNode, kelbo2_long timeStart, kelbo2_long timeEnd, kelbo2_vector_struct** phVector);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_nodeGetBatchTimes_fn)(
    kelbo2_node_struct* hNode, const char* szBatch, kelbo2_long timeHint, kelbo2_long* ptimeStart,
    kelbo2_long* ptimeEnd);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_tagGetName_fn)(kelbo2_tag_struct* hTag, kelbo2_string_struct** phName);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_tagGetUpdateTime_fn)(
    kelbo2_tag_struct* hTag, kelbo2_long* ptimeUpdate);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_vectorCreate_fn)(
    unsigned int uLength, kelbo2_vector_struct** phVector);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_vectorFree_fn)(kelbo2_vector_struct* hVector);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_vectorGetLength_fn)(
    kelbo2_vector_struct* hVector, unsigned int* puLength);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_vectorGetType_fn)(
    kelbo2_vector_struct* hVector, unsigned int uIndex, kelbo2_value_type_enum* peValueType);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_vectorSetNull_fn)(kelbo2_vector_struct* hVector, unsigned int uIndex);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_vectorGetString_fn)(
    kelbo2_vector_struct* hVector, unsigned int uIndex, kelbo2_string_struct** phValue);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_vectorSetString_fn)(
    kelbo2_vector_struct* hVector, unsigned int uIndex, const char* szValue);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_vectorGetFloat_fn)(
    kelbo2_vector_struct* hVector, unsigned int uIndex, float* pfValue);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_vectorSetFloat_fn)(
    kelbo2_vector_struct* hVector, unsigned int uIndex, float fValue);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_stringCreate_fn)(
    const char* szString, kelbo2_string_struct** phString);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_stringFree_fn)(kelbo2_string_struct* hString);
typedef kelbo2_status_enum (KELBO2_CALL *kelbo2_stringCopy_fn)(
    kelbo2_string_struct* hString, char* szBuffer, unsigned int* puLength);

/* Every exported function's name without its prefix, for a host that builds
 * a table of pointers: #define X(name) kelbo2_##name##_fn name; */
#define KELBO2_FOR_EACH_FUNCTION(X) \
    X(initialize) X(uninitialize) X(getIdentity) X(updateConfiguration)     \
    X(connectionOpen) X(connectionClose) X(connectionGetNumNodes)           \
    X(connectionGetNode) X(connectionGetCurrentTime)                        \
    X(connectionReadCurrentData) X(connectionReadHistoricalData)            \
    X(connectionReadHistoricalDataEx) X(connectionReadBatchData)            \
    X(connectionReadBatchDataEx) X(connectionReadDiscreteData)              \
    X(connectionWriteHistoricalData) X(connectionWriteHistoricalDataEx)     \
    X(connectionWriteBatchData) X(connectionWriteBatchDataEx)               \
    X(connectionWriteDiscreteData) X(nodeGetName) X(nodeGetNumNodes)        \
    X(nodeGetNode) X(nodeGetNumTags) X(nodeGetTag) X(nodeGetActiveBatches)  \
    X(nodeGetBatchTimes) X(tagGetName) X(tagGetUpdateTime) X(vectorCreate)  \
    X(vectorFree) X(vectorGetLength) X(vectorGetType) X(vectorSetNull)      \
    X(vectorGetString) X(vectorSetString) X(vectorGetFloat)                 \
    X(vectorSetFloat) X(stringCreate) X(stringFree) X(stringCopy)

#ifdef __cplusplus
}
#endif

#endif /* KELBO2_H */
