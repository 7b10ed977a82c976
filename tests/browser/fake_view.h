// A recording stand-in for engine views, for testing what a tab does with its view.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bridge/engine.h"

namespace zrv::test {

// FakeView records each request a tab makes instead of acting on it, keeping loads, navigation
// commands, scripts, sent messages, the header policy and the style sheet in public fields that
// tests read back.
class FakeView : public TBrowserView {
public:
    explicit FakeView(int32_t id) : id_(id) {}
    int32_t GetIdentifier() const override { return id_; }
    void* GetWidget() override { return nullptr; }
    // Every address is recorded, but it becomes GetURL's answer only while commitOnLoad is set,
    // and even then onAddressChange is not raised: only Navigated reports an address to the tab.
    void LoadURL(const std::string& url) override {
        loads.push_back(url);
        if (commitOnLoad) url_ = url;
    }
    std::string GetURL() const override { return url_; }
    std::string GetTitle() const override { return ""; }
    bool IsLoading() const override { return false; }
    void NotificationClicked(uint64_t id) override { clickedNotes.push_back(id); }
    std::vector<uint64_t> clickedNotes;
    bool CanGoBack() const override { return canBack; }
    bool CanGoForward() const override { return canForward; }
    void GoBack() override { calls.push_back("back"); }
    void GoForward() override { calls.push_back("forward"); }
    void Reload() override { calls.push_back("reload"); }
    void StopLoad() override { calls.push_back("stop"); }
    void Focus() override {}
    void ExecuteJavaScript(const std::string& code, const std::string& scriptUrl,
                           int line) override {
        scripts.push_back({code, scriptUrl, line});
    }
    void ExecuteEditingCommand(const std::string& c) override { calls.push_back("edit:" + c); }
    // The callback runs before GetSource returns, with the current address wrapped in html tags,
    // so callers see the source synchronously.
    void GetSource(std::function<void(const std::string&)> done) override {
        done("<html>" + url_ + "</html>");
    }
    void SetUserStyleSheet(const std::string& url) override { styleSheet = url; }
    std::string GetUserStyleSheet() const override { return styleSheet; }
    void SetDefaultEncoding(const std::string&) override {}
    void SetRequestHeaderPolicy(const TRequestHeaderPolicy& p) override { policy = p; }
    void SendProcessMessage(const TProcessMessage& m) override { sent.push_back(m); }

    // What a page would do.
    void Navigated(const std::string& url) {
        url_ = url;
        if (onAddressChange) onAddressChange(this, url);
    }
    // The origin is stamped on the message before it reaches the handler; with no handler set the
    // result is false, otherwise it is the handler's own answer.
    bool PageSends(TProcessMessage m, const std::string& origin) {
        m.SetOrigin(origin);
        return onProcessMessage && onProcessMessage(this, m);
    }

    struct Script {
        std::string code, url;
        int line;
    };
    std::vector<std::string> loads, calls;
    std::vector<Script> scripts;
    std::vector<TProcessMessage> sent;
    std::string styleSheet;
    TRequestHeaderPolicy policy;
    bool canBack = false, canForward = false;
    // false: a load asked for has no address yet, as a real view before the
    // server answers.
    bool commitOnLoad = true;

private:
    int32_t id_;
    std::string url_;
};

class FakeEngine : public TEngine {
public:
    // Identifiers count up from 1, and current is a non-owning pointer to the newest view; the
    // caller owns the view, so current is only valid while that owner keeps it.
    std::unique_ptr<TBrowserView> CreateView() override {
        auto v = std::make_unique<FakeView>(++lastId);
        current = v.get();
        ++created;
        return v;
    }
    // Any code path that asks for cookies aborts the test process.
    TCookieManager& GetCookieManager() override { std::abort(); }
    FakeView* current = nullptr;
    int created = 0;
    int32_t lastId = 0;
};

} // namespace zrv::test
