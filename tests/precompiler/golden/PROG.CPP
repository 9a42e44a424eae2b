// 
// processed by precompiler  <date>  <time>
// 
// staff: lists the employees of one department, gives them a raise and
// notes who did it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
       0x56,0x50,0x30,0x31,0x50,0x52,0x4f,0x47,0x20,0x20,
       0x20,0x20,0x20,0x20,0x20,0x20,0x20,0x20,0x20,0x20,
       0x20,0x20,0x20,0x20,0x30,0x31,0x32,0x33,0x34,0x35,
       0x36,0x37,0x38,0x39,0x61,0x62,0x63,0x64,0x65,0x66};

//### EXEC SQL INCLUDE 'defs.sqh';
 #include "DEFS.HPP"            // what the include made of it

//### EXEC SQL BEGIN DECLARE SECTION;
 char name[21];
short name_ind;
double salary;
float rate;                 /* the raise, as a factor */
int dept;
char stmt[200];
//### EXEC SQL END DECLARE SECTION;
 
int main(int argc, char** argv) {
//###     EXEC SQL WHENEVER SQLERROR GOTO failed;
 //###     EXEC SQL CONNECT TO SAMPLE;
 
  unsigned char dbname[]= "SAMPLE";
     _RC = sqlestrd(dbname, 'S',&sqlca);
      if (sqlca.sqlcode < 0) { 
        goto failed;
    }
   if (((sqlca.sqlcode > 0) && (sqlca.sqlcode !=100)) ||
      ((sqlca.sqlcode ==0) && (sqlca.sqlwarn[0] == 'W'))){
         _sqlwarn = true;
       } else { 
          _sqlwarn = false;
       } /* endif */ 

    dept = argc > 1 ? atoi(argv[1]) : 10;
    who = getenv("USER");
//###     EXEC SQL DECLARE staff CURSOR FOR
//###         SELECT name, salary FROM employee
//###         WHERE dept = :dept;   -- one department
 //###     EXEC SQL OPEN staff;
      sqlastrt(&sqla_program_id,NULL,&sqlca); 
     _RC = sqlaaloc(1, 1,1,NULL);// allocate an sqlda 
      sqlasetv(1,0 ,496,4,&dept,NULL,NULL); // set host variable with no null indicator 
     sqlacall(26, 1, 1, 0,NULL); 
     sqlastop(NULL); 
      if (sqlca.sqlcode < 0) { 
        goto failed;
    }
   if (((sqlca.sqlcode > 0) && (sqlca.sqlcode !=100)) ||
      ((sqlca.sqlcode ==0) && (sqlca.sqlwarn[0] == 'W'))){
         _sqlwarn = true;
       } else { 
          _sqlwarn = false;
       } /* endif */ 
//###     EXEC SQL WHENEVER NOT FOUND GOTO done;
     for (;;) {
//###         EXEC SQL FETCH staff INTO :name :name_ind, :salary;
      sqlastrt(&sqla_program_id,NULL,&sqlca); 
     _RC = sqlaaloc(2, 2,1,NULL);// allocate an sqlda 
      sqlasetv(2,0 ,460,21,&name,&name_ind,NULL); // set host variable with a null indicator 
      sqlasetv(2,1 ,480,8,&salary,NULL,NULL); // set host variable with no null indicator 
     sqlacall(25, 1, 0, 2,NULL); 
     sqlastop(NULL); 
      if (sqlca.sqlcode < 0) { 
        goto failed;
    }
   if (((sqlca.sqlcode > 0) && (sqlca.sqlcode !=100)) ||
      ((sqlca.sqlcode ==0) && (sqlca.sqlwarn[0] == 'W'))){
         _sqlwarn = true;
       } else { 
          _sqlwarn = false;
       } /* endif */ 
      if (sqlca.sqlcode == 100) { 
        goto done;
    }
        printf("%s %.2f\n", name_ind < 0 ? "?" : name, salary);
    }
done:
//###     EXEC SQL WHENEVER NOT FOUND CONTINUE;
 //###     EXEC SQL CLOSE staff;
      sqlastrt(&sqla_program_id,NULL,&sqlca); 
     sqlacall(20, 1, 0, 0,NULL); 
     sqlastop(NULL); 
      if (sqlca.sqlcode < 0) { 
        goto failed;
    }
   if (((sqlca.sqlcode > 0) && (sqlca.sqlcode !=100)) ||
      ((sqlca.sqlcode ==0) && (sqlca.sqlwarn[0] == 'W'))){
         _sqlwarn = true;
       } else { 
          _sqlwarn = false;
       } /* endif */ 

    /* the raise is prepared once and run for the department */
    rate = 1.05f;
    strcpy(stmt, "UPDATE employee SET salary = salary * ? WHERE dept = ?");
//###     EXEC SQL PREPARE raise FROM :stmt;
      sqlastrt(&sqla_program_id,NULL,&sqlca); 
     _RC  = sqlasets(strlen( stmt),&stmt,NULL);
     sqlacall(27, 2, 0, 0,NULL); 
     sqlastop(NULL); 
      if (sqlca.sqlcode < 0) { 
        goto failed;
    }
   if (((sqlca.sqlcode > 0) && (sqlca.sqlcode !=100)) ||
      ((sqlca.sqlcode ==0) && (sqlca.sqlwarn[0] == 'W'))){
         _sqlwarn = true;
       } else { 
          _sqlwarn = false;
       } /* endif */ 
//###     EXEC SQL EXECUTE raise USING :rate, :dept;
      sqlastrt(&sqla_program_id,NULL,&sqlca); 
     _RC = sqlaaloc(3, 2,2,NULL);// allocate an sqlda 
      sqlasetv(3,0 ,480,4,&rate,NULL,NULL); // set host variable with no null indicator 
      sqlasetv(3,1 ,496,4,&dept,NULL,NULL); // set host variable with no null indicator 
     sqlacall(28, 2, 3, 0,NULL); 
     sqlastop(NULL); 
      if (sqlca.sqlcode < 0) { 
        goto failed;
    }
   if (((sqlca.sqlcode > 0) && (sqlca.sqlcode !=100)) ||
      ((sqlca.sqlcode ==0) && (sqlca.sqlwarn[0] == 'W'))){
         _sqlwarn = true;
       } else { 
          _sqlwarn = false;
       } /* endif */ 
//###     EXEC SQL SELECT COUNT(*), MAX(salary)
//###              INTO :total, :salary INDICATOR :name_ind
//###              FROM employee WHERE dept = :dept;
      sqlastrt(&sqla_program_id,NULL,&sqlca); 
     _RC = sqlaaloc(4, 1,3,NULL);// allocate an sqlda 
      sqlasetv(4,0 ,496,4,&dept,NULL,NULL); // set host variable with no null indicator 
     _RC = sqlaaloc(5, 2,3,NULL);// allocate an sqlda 
      sqlasetv(5,0 ,496,8,&total,NULL,NULL); // set host variable with no null indicator 
      sqlasetv(5,1 ,480,8,&salary,&name_ind,NULL); // set host variable with a null indicator 
     sqlacall(24, 3, 4, 5,NULL); 
     sqlastop(NULL); 
      if (sqlca.sqlcode < 0) { 
        goto failed;
    }
   if (((sqlca.sqlcode > 0) && (sqlca.sqlcode !=100)) ||
      ((sqlca.sqlcode ==0) && (sqlca.sqlwarn[0] == 'W'))){
         _sqlwarn = true;
       } else { 
          _sqlwarn = false;
       } /* endif */ 
//###     EXEC SQL INSERT INTO audit VALUES (:who, :total);
      sqlastrt(&sqla_program_id,NULL,&sqlca); 
     _RC = sqlaaloc(6, 2,4,NULL);// allocate an sqlda 
      sqlasetv(6,0 ,460,80,who,NULL,NULL); // set host variable with no null indicator 
      sqlasetv(6,1 ,496,8,&total,NULL,NULL); // set host variable with no null indicator 
     sqlacall(24, 4, 6, 0,NULL); 
     sqlastop(NULL); 
      if (sqlca.sqlcode < 0) { 
        goto failed;
    }
   if (((sqlca.sqlcode > 0) && (sqlca.sqlcode !=100)) ||
      ((sqlca.sqlcode ==0) && (sqlca.sqlwarn[0] == 'W'))){
         _sqlwarn = true;
       } else { 
          _sqlwarn = false;
       } /* endif */ 
    strcpy(stmt, "DELETE FROM pending WHERE done = 1");
//###     EXEC SQL EXECUTE IMMEDIATE :stmt;
      sqlastrt(&sqla_program_id,NULL,&sqlca); 
     _RC  = sqlasets(strlen( stmt),&stmt,NULL);
     sqlacall(23, 5, 0, 0,NULL); 
     sqlastop(NULL); 
      if (sqlca.sqlcode < 0) { 
        goto failed;
    }
   if (((sqlca.sqlcode > 0) && (sqlca.sqlcode !=100)) ||
      ((sqlca.sqlcode ==0) && (sqlca.sqlwarn[0] == 'W'))){
         _sqlwarn = true;
       } else { 
          _sqlwarn = false;
       } /* endif */ 
//###     EXEC SQL COMMIT;
      sqlastrt(&sqla_program_id,NULL,&sqlca); 
     sqlacall(21, 0, 0, 0,NULL); 
     sqlastop(NULL); 
      if (sqlca.sqlcode < 0) { 
        goto failed;
    }
   if (((sqlca.sqlcode > 0) && (sqlca.sqlcode !=100)) ||
      ((sqlca.sqlcode ==0) && (sqlca.sqlwarn[0] == 'W'))){
         _sqlwarn = true;
       } else { 
          _sqlwarn = false;
       } /* endif */ 
//###     EXEC SQL CONNECT RESET;
     _RC = sqlestpd(&sqlca);  
      if (sqlca.sqlcode < 0) { 
        goto failed;
    }
   if (((sqlca.sqlcode > 0) && (sqlca.sqlcode !=100)) ||
      ((sqlca.sqlcode ==0) && (sqlca.sqlwarn[0] == 'W'))){
         _sqlwarn = true;
       } else { 
          _sqlwarn = false;
       } /* endif */ 
    return 0;

failed:
//###     EXEC SQL WHENEVER SQLERROR CONTINUE;
     printf("error %d\n", (int) sqlca.sqlcode);
//###     EXEC SQL ROLLBACK;
      sqlastrt(&sqla_program_id,NULL,&sqlca); 
     sqlacall(22, 0, 0, 0,NULL); 
     sqlastop(NULL); 
   if (((sqlca.sqlcode > 0) && (sqlca.sqlcode !=100)) ||
      ((sqlca.sqlcode ==0) && (sqlca.sqlwarn[0] == 'W'))){
         _sqlwarn = true;
       } else { 
          _sqlwarn = false;
       } /* endif */ 
//###     EXEC SQL CONNECT RESET;
     _RC = sqlestpd(&sqlca);  
   if (((sqlca.sqlcode > 0) && (sqlca.sqlcode !=100)) ||
      ((sqlca.sqlcode ==0) && (sqlca.sqlwarn[0] == 'W'))){
         _sqlwarn = true;
       } else { 
          _sqlwarn = false;
       } /* endif */ 
    return 1;
}
