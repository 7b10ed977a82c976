// The process-wide desktop services, with a silent stand-in until start-up sets the real ones.
#include "core/desktop.h"

namespace zrv {

namespace {

class TNoDesktop : public TDesktop {
public:
    bool OpenFile(const std::string&) override { return false; }
    bool ShowInFolder(const std::string&) override { return false; }
    void SetTaskbarProgress(TTaskbarState, int) override {}
    void Notify(const std::string&, const std::string&, const std::string&) override {}
    bool StartProgram(const std::vector<std::string>&, const std::string&) override {
        return false;
    }
    void MessageBox(const std::string&) override {}
};

TNoDesktop gNoDesktop;
TDesktop* gDesktop = nullptr;

} // namespace

TDesktop& GetDesktop() {
    return gDesktop ? *gDesktop : gNoDesktop;
}

void SetDesktop(TDesktop* desktop) {
    gDesktop = desktop;
}

} // namespace zrv
