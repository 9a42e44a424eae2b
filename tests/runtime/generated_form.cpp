// 
// processed by precompiler  12/22/26  01:50:00
// 
// A program in the form vprep writes it, compiled with -Wall -Werror: the
// run-time's headers must take the prologue, the ten declarable types and
// every kind of generated call as they stand.  The prologue is codegen's
// own text, written at build time; the rest is vprep's output as it reads.
#include <stdio.h>
#include <string.h>

//### EXEC SQL INCLUDE SQLCA;
// The prologue, as codegen writes it (write_prologue.cpp, at build time).
#include "generated_prologue.inc"
//### EXEC SQL INCLUDE SQLDA;
 #include <sqlda.h>
//### EXEC SQL BEGIN DECLARE SECTION;
 ZString name;
IDate hired;
ITime start;
Boolean active;
fchar code;
short qty;
double price;
int id;
char note[11];
short noteInd;
char stmt[100];
//### EXEC SQL END DECLARE SECTION;
 
int runGeneratedProgram(char* out, size_t size) {
   size_t used = 0;
//### EXEC SQL WHENEVER SQLERROR GOTO fail;
 //### EXEC SQL CONNECT TO genform;
 
  unsigned char dbname[]= "genform";
     _RC = sqlestrd(dbname, 'S',&sqlca);
      if (sqlca.sqlcode < 0) { 
        goto fail;
    }
   id = 1;
//### EXEC SQL SELECT name, hired, start, active, code, qty, price, note
//###   INTO :name, :hired, :start, :active, :code, :qty, :price, :note :noteInd
//###   FROM staff WHERE id = :id;
      sqlastrt(&sqla_program_id,NULL,&sqlca); 
     _RC = sqlaaloc(1, 1,1,NULL);// allocate an sqlda 
      sqlasetv(1,0 ,496,4,&id,NULL,NULL); // set host variable with no null indicator 
     _RC = sqlaaloc(2, 8,1,NULL);// allocate an sqlda 
      sqlasetv(2,0 ,452,80,&name,NULL,NULL); // set host variable with no null indicator 
      sqlasetv(2,1 ,384,10,&hired,NULL,NULL); // set host variable with no null indicator 
      sqlasetv(2,2 ,388,8,&start,NULL,NULL); // set host variable with no null indicator 
      sqlasetv(2,3 ,452,1,&active,NULL,NULL); // set host variable with no null indicator 
      sqlasetv(2,4 ,452,80,&code,NULL,NULL); // set host variable with no null indicator 
      sqlasetv(2,5 ,500,2,&qty,NULL,NULL); // set host variable with no null indicator 
      sqlasetv(2,6 ,480,8,&price,NULL,NULL); // set host variable with no null indicator 
      sqlasetv(2,7 ,460,11,&note,&noteInd,NULL); // set host variable with a null indicator 
     sqlacall(24, 1, 1, 2,NULL); 
     sqlastop(NULL); 
      if (sqlca.sqlcode < 0) { 
        goto fail;
    }
   used += snprintf(out + used, size - used, "%s|%s|%s|%d|%.3s|%d|%.2f|%d\n", name.str().c_str(), hired.c_str(),
                    start.c_str(), active, code.c_str(), qty, price, noteInd);
//### EXEC SQL DECLARE c1 CURSOR FOR SELECT id, name FROM staff ORDER BY id;
 //### EXEC SQL OPEN c1;
      sqlastrt(&sqla_program_id,NULL,&sqlca); 
     sqlacall(26, 2, 0, 0,NULL); 
     sqlastop(NULL); 
      if (sqlca.sqlcode < 0) { 
        goto fail;
    }
//### EXEC SQL WHENEVER NOT FOUND GOTO done;
    for (;;) {
//### EXEC SQL FETCH c1 INTO :id, :name;
      sqlastrt(&sqla_program_id,NULL,&sqlca); 
     _RC = sqlaaloc(3, 2,2,NULL);// allocate an sqlda 
      sqlasetv(3,0 ,496,4,&id,NULL,NULL); // set host variable with no null indicator 
      sqlasetv(3,1 ,452,80,&name,NULL,NULL); // set host variable with no null indicator 
     sqlacall(25, 2, 0, 3,NULL); 
     sqlastop(NULL); 
      if (sqlca.sqlcode < 0) { 
        goto fail;
    }
      if (sqlca.sqlcode == 100) { 
        goto done;
    }
      used += snprintf(out + used, size - used, "%d %s\n", id, name.str().c_str());
   }
done:
//### EXEC SQL CLOSE c1;
      sqlastrt(&sqla_program_id,NULL,&sqlca); 
     sqlacall(20, 2, 0, 0,NULL); 
     sqlastop(NULL); 
      if (sqlca.sqlcode < 0) { 
        goto fail;
    }
   id = 3;
   name = "Carol";
   hired = "12/24/2025";
   start = "09:30 AM";
   active = true;
//### EXEC SQL INSERT INTO staff(id, name, hired, start, active)
//###   VALUES (:id, :name, :hired, :start, :active);
      sqlastrt(&sqla_program_id,NULL,&sqlca); 
     _RC = sqlaaloc(4, 5,3,NULL);// allocate an sqlda 
      sqlasetv(4,0 ,496,4,&id,NULL,NULL); // set host variable with no null indicator 
      sqlasetv(4,1 ,452,80,&name,NULL,NULL); // set host variable with no null indicator 
      sqlasetv(4,2 ,384,10,&hired,NULL,NULL); // set host variable with no null indicator 
      sqlasetv(4,3 ,388,8,&start,NULL,NULL); // set host variable with no null indicator 
      sqlasetv(4,4 ,452,1,&active,NULL,NULL); // set host variable with no null indicator 
     sqlacall(24, 3, 4, 0,NULL); 
     sqlastop(NULL); 
      if (sqlca.sqlcode < 0) { 
        goto fail;
    }
   strcpy(stmt, "update staff set qty = qty + 1");
//### EXEC SQL EXECUTE IMMEDIATE :stmt;
      sqlastrt(&sqla_program_id,NULL,&sqlca); 
     _RC  = sqlasets(strlen( stmt),&stmt,NULL);
     sqlacall(23, 4, 0, 0,NULL); 
     sqlastop(NULL); 
      if (sqlca.sqlcode < 0) { 
        goto fail;
    }
//### EXEC SQL COMMIT;
      sqlastrt(&sqla_program_id,NULL,&sqlca); 
     sqlacall(21, 0, 0, 0,NULL); 
     sqlastop(NULL); 
      if (sqlca.sqlcode < 0) { 
        goto fail;
    }
//### EXEC SQL CONNECT RESET;
     _RC = sqlestpd(&sqlca);  
      if (sqlca.sqlcode < 0) { 
        goto fail;
    }
   return 0;
fail:
   return sqlca.sqlcode;
}
