/* The run-time's public headers compiled as C: a C program may include
 * them and call the run-time, so nothing in them may need C++. */
#include <sqlaprep.h>
#include <sqlca.h>
#include <sqlda.h>
#include <sqlenv.h>

int vantorHeadersInC(struct sqlca* ca) {
    Boolean started = sqlastrt(0, 0, ca) == 0;
    return started ? (int)SQLDASIZE(1) : sqlestpd(ca);
}
