// Test child: closes its standard input at once and exits 0 without reading,
// so a parent still writing sees a broken pipe.
#include <unistd.h>

int main() {
    ::close(STDIN_FILENO);
    return 0;
}
