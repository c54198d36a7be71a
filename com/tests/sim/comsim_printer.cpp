// One simulated printer on loopback, for trying the program by hand:
//   comsim_printer [kiv2|oskaru3] [tcp port]
// prints the TCP and discovery ports and the pseudo-terminal, and runs until stdin closes.
// Discovery listens at the printers' own port 19000, so the program finds it with
//   STRATIVO_DISCOVERY=127.0.0.1:19000
#include "DiscoveryFront.h"
#include "PtyFront.h"
#include "TcpFront.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    const std::string kind = argc > 1 ? argv[1] : "kiv2";
    const int port = argc > 2 ? std::atoi(argv[2]) : 0;
    comsim::Printer printer(kind == "oskaru3" ? comsim::Model::OskaruIII : comsim::Model::KivII);
    comsim::TcpFront tcp(printer, static_cast<uint16_t>(port));
    // Answering from the address the printer listens on, so that the program connects to
    // the address its scan found.
    comsim::DiscoveryFront discovery(printer, tcp.port(), 19000, "127.0.0.1");
    comsim::PtyFront pty(printer);
    std::printf("%s \"%s\"\ntcp 127.0.0.1:%u\ndiscovery 225.0.0.9:%u (answers from %s)\n"
                "serial %s\nclose stdin to stop\n",
                printer.type_name().c_str(), printer.name().c_str(), tcp.port(),
                discovery.port(), discovery.address().c_str(), pty.slave_path().c_str());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line))
    {
    }
    return 0;
}
