#pragma once
// Interface lists and sysfs class/net trees for the Linux interface readers.
#include "runner/linux/lan_addresses.h"

#include <QTemporaryDir>

#include <arpa/inet.h>
#include <net/if.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace runner {

namespace fs = std::filesystem;

inline constexpr unsigned kUp = IFF_UP | IFF_RUNNING;

inline InterfaceAddress ipv4(const char* name, unsigned flags, const char* address, const char* netmask) {
    InterfaceAddress entry;
    entry.name = name;
    entry.flags = flags;
    entry.family = AF_INET;
    inet_pton(AF_INET, address, &entry.address);
    in_addr mask{};
    inet_pton(AF_INET, netmask, &mask);
    entry.netmask = mask;
    return entry;
}

inline InterfaceAddress other(const char* name, unsigned flags, int family) {
    InterfaceAddress entry;
    entry.name = name;
    entry.flags = flags;
    entry.family = family;
    return entry;
}

// A class/net tree: interfaces with a "device" link are hardware, and a
// device may carry a label.
class SysfsFixture {
public:
    void hardware(const std::string& name, const std::string& label = {}) {
        const fs::path device = root() / ("devices/" + name);
        fs::create_directories(device);
        if (!label.empty()) std::ofstream(device / "label") << label;
        fs::create_directories(root() / "net" / name);
        fs::create_directory_symlink(device, root() / "net" / name / "device");
    }
    void virtualInterface(const std::string& name) { fs::create_directories(root() / "net" / name); }
    // A file of the interface's folder ("type", "uevent", "wireless/...").
    void file(const std::string& name, const std::string& relative, const std::string& content) {
        const fs::path path = root() / "net" / name / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << content;
    }
    fs::path net() const { return root() / "net"; }

private:
    fs::path root() const { return _dir.path().toStdString(); }
    QTemporaryDir _dir;
};

}  // namespace runner
