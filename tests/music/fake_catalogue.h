// A local fake of the music catalogue (autocomplete, pictures, artist, album list and album pages)
// for the music search tests; it logs every request it answers.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace zrv::test {

inline std::string MusicFixture(const std::string& name) {
    return ReadFile(std::string(ZRV_SOURCE_DIR) + "/tests/music/fixtures/" + name);
}

// A small picture in one of the formats the search decodes.
inline std::string Picture(const char* type, int size = 32, guint32 rgba = 0x3070c0ff) {
    if (std::string(type) == "gif") // gdk-pixbuf writes no GIF: a 1 x 1 one by hand
        return std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                           "!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00"
                           "\x00\x02\x02\x44\x01\x00;",
                           43);
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
    gdk_pixbuf_fill(pb, rgba);
    gchar* buf = nullptr;
    gsize len = 0;
    gdk_pixbuf_save_to_buffer(pb, &buf, &len, type, nullptr, nullptr);
    std::string out(buf, len);
    g_free(buf);
    g_object_unref(pb);
    return out;
}

class FakeCatalogue {
public:
    FakeCatalogue() {
        auto& s = srv.server();
        s.set_keep_alive_max_count(1); // no idle connection holds up the server's stop
        s.Get("/search/autocomplete", [this](const httplib::Request& rq, httplib::Response& rs) {
            const std::string q = rq.get_param_value("q");
            int delay = 0;
            std::string json;
            {
                std::lock_guard<std::mutex> g(m);
                log.push_back("auto:" + q);
                autoTimes.push_back(std::chrono::steady_clock::now());
                delay = delays[q];
                json = suggest.count(q) ? suggest[q] : R"({"response":{"docs":[]}})";
            }
            if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            rs.set_content(json, "application/json; charset=utf-8");
        });
        s.Get(R"(/(serve/\d+s|i/u/34|126s)/(.+))",
              [this](const httplib::Request& rq, httplib::Response& rs) {
                  std::lock_guard<std::mutex> g(m);
                  log.push_back("img:" + rq.path);
                  auto it = images.find(rq.matches[2]);
                  if (it == images.end()) {
                      rs.status = 404;
                      return;
                  }
                  rs.set_content(it->second, "image/unknown");
              });
        s.Get(R"(/music/([^/]+)/\+wiki)",
              [this](const httplib::Request& rq, httplib::Response& rs) {
                  std::lock_guard<std::mutex> g(m);
                  log.push_back("wiki:" + std::string(rq.matches[1]));
                  rs.set_content(Local(wiki), "text/html; charset=utf-8");
              });
        s.Get(R"(/music/([^/]+)/\+albums)",
              [this](const httplib::Request& rq, httplib::Response& rs) {
                  std::lock_guard<std::mutex> g(m);
                  const std::string page = rq.get_param_value("page");
                  log.push_back("albums:" + std::string(rq.matches[1]) + ":" + page);
                  rs.set_content(Local(MusicFixture("albums_page" + page + ".html")), "text/html");
              });
        s.Get(R"(/music/([^/+]+)/([^/+]+))",
              [this](const httplib::Request& rq, httplib::Response& rs) {
                  std::lock_guard<std::mutex> g(m);
                  log.push_back("album:" + std::string(rq.matches[2]));
                  rs.set_content(MusicFixture("album_page.html"), "text/html");
              });
        wiki = MusicFixture("artist_wiki.html");
        images["a1.png"] = Picture("png");
        images["kino.jpg"] = Picture("jpeg", 126, 0xc03030ff);
        srv.Start();
    }

    // The address of the fake without the closing "/".
    std::string base() const {
        std::string u = srv.url("/");
        u.pop_back();
        return u;
    }
    // The pages name their pictures on an outside host; here they come from the fake.
    std::string Local(std::string text) const {
        const std::string from = "http://img.test";
        for (size_t p; (p = text.find(from)) != std::string::npos;)
            text.replace(p, from.size(), base());
        return text;
    }
    int Count(const std::string& prefix) {
        std::lock_guard<std::mutex> g(m);
        int n = 0;
        for (const auto& l : log)
            n += l.rfind(prefix, 0) == 0;
        return n;
    }
    std::vector<std::string> Log() {
        std::lock_guard<std::mutex> g(m);
        return log;
    }

    std::mutex m;
    std::map<std::string, std::string> suggest; // query -> autocomplete answer
    std::map<std::string, int> delays;          // query -> milliseconds before answering
    std::map<std::string, std::string> images;  // file name -> picture bytes
    std::string wiki;
    std::vector<std::string> log;
    std::vector<std::chrono::steady_clock::time_point> autoTimes;
    LocalServer srv; // last: it stops before the data its handlers read goes
};

} // namespace zrv::test
