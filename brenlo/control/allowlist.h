// The texts that say where the control port listens and whom it hears, as
// the configuration holds them ([CONTROL] ADDRESS and ALLOW). Qt-free, so
// that a settings window can check what a user types before it is used.
//
// ADDRESS: empty (or blanks only) means every local IPv4 address; otherwise
// one numeric IPv4 address in dotted form ("127.0.0.1").
// ALLOW: a list of IPv4 addresses and networks ("127.0.0.1, 192.168.1.0/24")
// separated by commas, semicolons or blanks. A network is an address, '/'
// and a prefix length 0..32; bits beyond the prefix are ignored. Empty means
// everyone. Entries that cannot be read are reported and left out; a list
// that has entries but none that can be read allows nobody, so that a typing
// error never opens the port to everyone.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ipv4.h"

// An entry that could not be read, and why (English, for the user).
struct ControlTextError {
    std::string entry;
    std::string reason;
};

struct Ipv4Network {
    uint32_t address;  // host byte order, bits beyond the prefix cleared
    uint32_t mask;     // host byte order
};

struct AllowList {
    bool everyone = true;
    std::vector<Ipv4Network> networks;

    // address in host byte order.
    bool Allows(uint32_t address) const;
};


// Reads an ALLOW text; entries that cannot be read go to errors (when given).
AllowList ParseAllowList(std::string_view text, std::vector<ControlTextError> *errors = nullptr);

// Reads an ADDRESS text into address (host byte order; 0 = every address).
// Returns false, with the reason when asked, for a text that is no address.
bool ParseListenAddress(std::string_view text, uint32_t &address, std::string *reason = nullptr);

// "a.b.c.d" of an address in host byte order.
std::string FormatIpv4(uint32_t address);
