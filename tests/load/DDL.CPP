// 
// processed by precompiler  12/25/26  06:07:03
// 
// The program the load test precompiles again and again beside the
// writers: its DDL makes a table of its own, and later statements use it.
//### EXEC SQL INCLUDE SQLCA;
 #include <sqlda.h>   // sqlda structure 
#include <sqlca.h>   // sqlca structre 
#include <sqlaprep.h> // api(s) for most calls 
#include <sqlenv.h>   // api(s) for start & stop db 
sqlca sqlca; 
typedef int  Boolean; 
#define false 0
#define true 1 
Boolean _sqlfound = false;
Boolean _sqlerror = false;
Boolean _sqlwarn = false; 
int _RC;
const unsigned char sqla_program_id[40] = {
       0x56,0x50,0x30,0x31,0x44,0x44,0x4c,0x20,0x20,0x20,
       0x20,0x20,0x20,0x20,0x20,0x20,0x20,0x20,0x20,0x20,
       0x20,0x20,0x20,0x20,0x32,0x36,0x39,0x62,0x37,0x66,
       0x35,0x65,0x30,0x39,0x32,0x36,0x35,0x66,0x65,0x31};


//### EXEC SQL BEGIN DECLARE SECTION;
   int k;
//### EXEC SQL END DECLARE SECTION;
 
int main() {
//###    EXEC SQL CONNECT TO load;
 
  unsigned char dbname[]= "load";
     _RC = sqlestrd(dbname, 'S',&sqlca);
//###    EXEC SQL CREATE TABLE audit_trail (id INTEGER, note VARCHAR(40));
      sqlastrt(&sqla_program_id,NULL,&sqlca); 
     sqlacall(24, 1, 0, 0,NULL); 
     sqlastop(NULL); 
//###    EXEC SQL INSERT INTO audit_trail VALUES (:k, 'made');
      sqlastrt(&sqla_program_id,NULL,&sqlca); 
     _RC = sqlaaloc(1, 1,2,NULL);// allocate an sqlda 
      sqlasetv(1,0 ,496,4,&k,NULL,NULL); // set host variable with no null indicator 
     sqlacall(24, 2, 1, 0,NULL); 
     sqlastop(NULL); 
//###    EXEC SQL SELECT COUNT(*) INTO :k FROM audit_trail;
      sqlastrt(&sqla_program_id,NULL,&sqlca); 
     _RC = sqlaaloc(2, 1,3,NULL);// allocate an sqlda 
      sqlasetv(2,0 ,496,4,&k,NULL,NULL); // set host variable with no null indicator 
     sqlacall(24, 3, 0, 2,NULL); 
     sqlastop(NULL); 
//###    EXEC SQL SELECT COUNT(*) INTO :k FROM ledger;
      sqlastrt(&sqla_program_id,NULL,&sqlca); 
     _RC = sqlaaloc(3, 1,4,NULL);// allocate an sqlda 
      sqlasetv(3,0 ,496,4,&k,NULL,NULL); // set host variable with no null indicator 
     sqlacall(24, 4, 0, 3,NULL); 
     sqlastop(NULL); 
//###    EXEC SQL COMMIT;
      sqlastrt(&sqla_program_id,NULL,&sqlca); 
     sqlacall(21, 0, 0, 0,NULL); 
     sqlastop(NULL); 
   return 0;
}
