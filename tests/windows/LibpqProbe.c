/* Connects to a PostgreSQL server through the Windows build's static libpq
 * and says what happened:
 *
 *   libpq_probe CONNINFO [ansi|utf8|short ROOTCERT]
 *
 * ROOTCERT, when given, is added to the connection string as sslrootcert,
 * quoted, in the form the mode names: in the process's ANSI code page, in
 * UTF-8, or as the ANSI form of its short (8.3) name.  libpq opens the files
 * it is given with the C runtime's narrow calls, which read the ANSI code
 * page, so the modes show which form a Windows caller has to hand it.
 *
 * Prints "connected: ..." and exits 0, or "refused: <libpq's reason>" and
 * exits 1; 2 when the arguments cannot be used. */
#include <libpq-fe.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The text in the code page, or NULL (with a message) when some character
 * has no form there: a stand-in character would name another file. */
static char* Narrow(const wchar_t* text, UINT codePage) {
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL lossy = FALSE;
    BOOL* pLossy = codePage == CP_UTF8 ? NULL : &lossy;
    const int size = WideCharToMultiByte(codePage, flags, text, -1, NULL, 0, NULL, pLossy);
    if (size <= 0 || lossy) {
        fprintf(stderr, "libpq_probe: the path cannot be written in code page %u\n",
                codePage == CP_ACP ? GetACP() : codePage);
        return NULL;
    }
    char* narrow = malloc((size_t)size);
    if (narrow == NULL || WideCharToMultiByte(codePage, flags, text, -1, narrow, size, NULL, NULL) != size) {
        free(narrow);
        return NULL;
    }
    return narrow;
}

static char* ShortAnsiPath(const wchar_t* path) {
    const DWORD size = GetShortPathNameW(path, NULL, 0);
    if (size == 0) {
        fprintf(stderr, "libpq_probe: no short name for the path (error %lu)\n", GetLastError());
        return NULL;
    }
    wchar_t* shortPath = malloc(size * sizeof(wchar_t));
    char* narrow = NULL;
    if (shortPath != NULL && GetShortPathNameW(path, shortPath, size) < size) narrow = Narrow(shortPath, CP_ACP);
    free(shortPath);
    return narrow;
}

/* CONNINFO followed by sslrootcert='PATH', with PATH's backslashes and
 * quotes escaped as libpq's parser expects inside quotes. */
static char* WithRootCertificate(const char* conninfo, const char* path) {
    const size_t size = strlen(conninfo) + 2 * strlen(path) + sizeof(" sslrootcert=''");
    char* result = malloc(size);
    if (result == NULL) return NULL;
    char* p = result + sprintf(result, "%s sslrootcert='", conninfo);
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '\\' || *c == '\'') *p++ = '\\';
        *p++ = *c;
    }
    strcpy(p, "'");
    return result;
}

static char* Conninfo(int argc, wchar_t** argv) {
    char* conninfo = Narrow(argv[1], CP_UTF8);
    if (conninfo == NULL || argc == 2) return conninfo;
    char* path = NULL;
    if (wcscmp(argv[2], L"ansi") == 0) {
        path = Narrow(argv[3], CP_ACP);
    } else if (wcscmp(argv[2], L"utf8") == 0) {
        path = Narrow(argv[3], CP_UTF8);
    } else if (wcscmp(argv[2], L"short") == 0) {
        path = ShortAnsiPath(argv[3]);
    } else {
        fprintf(stderr, "libpq_probe: unknown path form %ls\n", argv[2]);
    }
    char* result = path == NULL ? NULL : WithRootCertificate(conninfo, path);
    free(path);
    free(conninfo);
    return result;
}

/* The session must answer a query, not just be open. */
static int Report(PGconn* pConn) {
    PGresult* pResult = PQexec(pConn, "SELECT 6 * 7");
    if (PQresultStatus(pResult) != PGRES_TUPLES_OK) {
        printf("refused: the query failed: %s", PQerrorMessage(pConn));
        PQclear(pResult);
        return 1;
    }
    printf("connected: server %d, answer %s, ssl ", PQserverVersion(pConn), PQgetvalue(pResult, 0, 0));
    if (PQsslInUse(pConn)) {
        printf("on (%s, %s)\n", PQsslAttribute(pConn, "protocol"), PQsslAttribute(pConn, "cipher"));
    } else {
        printf("off\n");
    }
    PQclear(pResult);
    return 0;
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 && argc != 4) {
        fprintf(stderr, "usage: libpq_probe CONNINFO [ansi|utf8|short ROOTCERT]\n");
        return 2;
    }
    char* conninfo = Conninfo(argc, argv);
    if (conninfo == NULL) return 2;
    PGconn* pConn = PQconnectdb(conninfo);
    free(conninfo);
    int status = 1;
    if (pConn == NULL) {
        printf("refused: out of memory\n");
    } else if (PQstatus(pConn) != CONNECTION_OK) {
        printf("refused: %s", PQerrorMessage(pConn));
    } else {
        status = Report(pConn);
    }
    PQfinish(pConn);
    fflush(stdout);
    return status;
}
