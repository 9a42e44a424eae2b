// The PostgreSQL client library reached through a table of its functions,
// for a program that carries the PostgreSQL backend in itself instead of
// loading the plug-in (vprep: see db/postgres_builtin.cpp).  The backend's
// sources are compiled for it with this header included first
// (-include): each libpq function they call then names its entry in the
// table, which db/postgres_builtin.cpp fills with dlsym once libpq.so.5 is
// loaded.  The program itself links no libpq and starts without it.
//
// Every libpq function the backend calls is listed here.  One that is not
// stays a call of the library's own symbol, and the link of the program
// fails on it ("undefined reference to PQ..."): add it to the list.
#pragma once

#include <libpq-fe.h>

#define VANTOR_LIBPQ_FUNCTIONS(X)                                                                              \
    X(PQclear) X(PQcmdStatus) X(PQcmdTuples) X(PQconndefaults) X(PQconnectdbParams) X(PQconninfoFree)         \
    X(PQconninfoParse) X(PQconsumeInput) X(PQenterPipelineMode) X(PQerrorMessage) X(PQescapeIdentifier)       \
    X(PQexec) X(PQexecParams) X(PQexecPrepared) X(PQexitPipelineMode) X(PQfformat) X(PQfinish) X(PQflush)     \
    X(PQfmod) X(PQfname) X(PQfreemem) X(PQftable) X(PQftablecol) X(PQftype) X(PQgetCopyData) X(PQgetResult)  \
    X(PQgetisnull) X(PQgetlength) X(PQgetvalue) X(PQisBusy) X(PQnfields) X(PQnparams) X(PQntuples)           \
    X(PQparamtype) X(PQpipelineStatus) X(PQpipelineSync) X(PQputCopyData) X(PQputCopyEnd)                    \
    X(PQresultErrorField) X(PQresultErrorMessage) X(PQresultStatus) X(PQsendDescribePrepared) X(PQsendPrepare) \
    X(PQsendQuery) X(PQsendQueryParams) X(PQsendQueryPrepared) X(PQserverVersion) X(PQsetNoticeProcessor)     \
    X(PQsetnonblocking) X(PQsocket) X(PQstatus) X(PQtransactionStatus) X(PQunescapeBytea)

// The members are named fn_<function>, never by the function's own name,
// which the macros below take over.
struct VantorLibpqTable {
#define VANTOR_LIBPQ_MEMBER(name) decltype(&name) fn_##name;
    VANTOR_LIBPQ_FUNCTIONS(VANTOR_LIBPQ_MEMBER)
#undef VANTOR_LIBPQ_MEMBER
};
extern VantorLibpqTable vantor_libpq;

#define PQclear (*vantor_libpq.fn_PQclear)
#define PQcmdStatus (*vantor_libpq.fn_PQcmdStatus)
#define PQcmdTuples (*vantor_libpq.fn_PQcmdTuples)
#define PQconndefaults (*vantor_libpq.fn_PQconndefaults)
#define PQconnectdbParams (*vantor_libpq.fn_PQconnectdbParams)
#define PQconninfoFree (*vantor_libpq.fn_PQconninfoFree)
#define PQconninfoParse (*vantor_libpq.fn_PQconninfoParse)
#define PQconsumeInput (*vantor_libpq.fn_PQconsumeInput)
#define PQenterPipelineMode (*vantor_libpq.fn_PQenterPipelineMode)
#define PQerrorMessage (*vantor_libpq.fn_PQerrorMessage)
#define PQescapeIdentifier (*vantor_libpq.fn_PQescapeIdentifier)
#define PQexec (*vantor_libpq.fn_PQexec)
#define PQexecParams (*vantor_libpq.fn_PQexecParams)
#define PQexecPrepared (*vantor_libpq.fn_PQexecPrepared)
#define PQexitPipelineMode (*vantor_libpq.fn_PQexitPipelineMode)
#define PQfformat (*vantor_libpq.fn_PQfformat)
#define PQfinish (*vantor_libpq.fn_PQfinish)
#define PQflush (*vantor_libpq.fn_PQflush)
#define PQfmod (*vantor_libpq.fn_PQfmod)
#define PQfname (*vantor_libpq.fn_PQfname)
#define PQfreemem (*vantor_libpq.fn_PQfreemem)
#define PQftable (*vantor_libpq.fn_PQftable)
#define PQftablecol (*vantor_libpq.fn_PQftablecol)
#define PQftype (*vantor_libpq.fn_PQftype)
#define PQgetCopyData (*vantor_libpq.fn_PQgetCopyData)
#define PQgetResult (*vantor_libpq.fn_PQgetResult)
#define PQgetisnull (*vantor_libpq.fn_PQgetisnull)
#define PQgetlength (*vantor_libpq.fn_PQgetlength)
#define PQgetvalue (*vantor_libpq.fn_PQgetvalue)
#define PQisBusy (*vantor_libpq.fn_PQisBusy)
#define PQnfields (*vantor_libpq.fn_PQnfields)
#define PQnparams (*vantor_libpq.fn_PQnparams)
#define PQntuples (*vantor_libpq.fn_PQntuples)
#define PQparamtype (*vantor_libpq.fn_PQparamtype)
#define PQpipelineStatus (*vantor_libpq.fn_PQpipelineStatus)
#define PQpipelineSync (*vantor_libpq.fn_PQpipelineSync)
#define PQputCopyData (*vantor_libpq.fn_PQputCopyData)
#define PQputCopyEnd (*vantor_libpq.fn_PQputCopyEnd)
#define PQresultErrorField (*vantor_libpq.fn_PQresultErrorField)
#define PQresultErrorMessage (*vantor_libpq.fn_PQresultErrorMessage)
#define PQresultStatus (*vantor_libpq.fn_PQresultStatus)
#define PQsendDescribePrepared (*vantor_libpq.fn_PQsendDescribePrepared)
#define PQsendPrepare (*vantor_libpq.fn_PQsendPrepare)
#define PQsendQuery (*vantor_libpq.fn_PQsendQuery)
#define PQsendQueryParams (*vantor_libpq.fn_PQsendQueryParams)
#define PQsendQueryPrepared (*vantor_libpq.fn_PQsendQueryPrepared)
#define PQserverVersion (*vantor_libpq.fn_PQserverVersion)
#define PQsetNoticeProcessor (*vantor_libpq.fn_PQsetNoticeProcessor)
#define PQsetnonblocking (*vantor_libpq.fn_PQsetnonblocking)
#define PQsocket (*vantor_libpq.fn_PQsocket)
#define PQstatus (*vantor_libpq.fn_PQstatus)
#define PQtransactionStatus (*vantor_libpq.fn_PQtransactionStatus)
#define PQunescapeBytea (*vantor_libpq.fn_PQunescapeBytea)
