// zentora_Sellers on Linux: the host core with a Qt main window.
#include "core/host.h"
#include "linux/linux_host.h"

int main(int argc, char **argv) {
    runner::LinuxHost host(argc, argv);
    return runner::runHost(host);
}
