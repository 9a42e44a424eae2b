// 
// processed by precompiler  <date>  <time>
// 
// Declarations shared by the staff programs.
//### EXEC SQL BEGIN DECLARE SECTION;
 char *who;                  /* the user's name
                               from the environment */
long int total;
//### EXEC SQL END DECLARE SECTION;
 //### EXEC SQL WHENEVER SQLWARNING _sqlwarn;
 