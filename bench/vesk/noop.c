/* The baseline: a process that starts and ends, nothing else. */
int main(void) { return 0; }
