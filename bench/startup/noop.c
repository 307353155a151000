/* The baseline process: started, linked like any small C program, and done. */
int main(void) { return 0; }
