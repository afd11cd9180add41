// The program as a person uses it: a fresh Xvfb per test, the window driven
// over the automation channel, checked with the X tools and peer PDF tools.

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <thread>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "e2e_program.hpp"

namespace {

namespace fs = std::filesystem;

// Corpus files that open without a password, a few of them.
std::vector<CorpusFile> plain_corpus_files(size_t count) {
  std::vector<CorpusFile> out;
  for (const CorpusFile& file : corpus_files()) {
    if (file.listed) continue;
    out.push_back(file);
    if (out.size() == count) break;
  }
  return out;
}

using Window = E2eTest;

TEST_F(Window, OrvaneWindowSizeIconAndRestoredGeometry) {
  ASSERT_TRUE(session().launch());
  const std::string info = x_tool(session(), {"xwininfo", "-name", "Orvane"});
  EXPECT_NE(info.find("Width: 1440"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 920"), std::string::npos) << info;
  const std::string hints = x_tool(session(), {"xprop", "-name", "Orvane", "-f", "_NET_WM_ICON", "32c",
                                               "WM_NORMAL_HINTS", "_NET_WM_ICON", "WM_NAME"});
  EXPECT_NE(hints.find("program specified minimum size: 820 by 520"), std::string::npos) << hints;
  EXPECT_NE(hints.find("WM_NAME(STRING) = \"Orvane\""), std::string::npos) << hints.substr(0, 300);
  // The icon property: one picture of 256 × 256.
  EXPECT_NE(hints.find("_NET_WM_ICON(CARDINAL) = 256, 256,"), std::string::npos) << hints.substr(0, 300);

  const Json resized = session().call("ui.resize", {{"width", 800}, {"height", 600}});
  EXPECT_EQ(resized, (Json{{"requested", {800.0, 600.0}}}));
  const Json state = session().call("ui.state");
  EXPECT_EQ(state["window"]["width"], 800.0);
  EXPECT_EQ(state["window"]["height"], 600.0);
  const std::string after = x_tool(session(), {"xwininfo", "-name", "Orvane"});
  EXPECT_NE(after.find("Width: 800"), std::string::npos) << after;
  EXPECT_NE(after.find("Height: 600"), std::string::npos) << after;
  EXPECT_EQ(session().quit(), 0);

  ASSERT_TRUE(session().launch());
  const Json restored = session().call("ui.state");
  EXPECT_EQ(restored["window"]["width"], 800.0);
  EXPECT_EQ(restored["window"]["height"], 600.0);
  struct stat info_storage {};
  const fs::path storage = session().dir() / "local" / "Orvane" / "data" / "storage.json";
  ASSERT_EQ(::stat(storage.c_str(), &info_storage), 0);
  EXPECT_EQ(info_storage.st_mode & 0777, 0600u);
  EXPECT_EQ(session().quit(), 0);
}

TEST_F(Window, ControlFileAndListeningAddress) {
  ASSERT_TRUE(session().launch());
  const fs::path control = session().dir() / "ctl.json";
  struct stat info {};
  ASSERT_EQ(::stat(control.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string text = read_bytes(control);
  const Json file = session().control_file();
  EXPECT_EQ(text, fmt::format(R"({{"pid":{},"port":{},"token":"{}"}})", session().pid(), file["port"].get<int>(),
                              file["token"].get<std::string>()));
  // Nothing else was left beside it.
  for (const auto& entry : fs::directory_iterator(session().dir())) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
  }
  const std::string sockets = tool_output({"ss", "-ltnH", "sport", "=", ":" + std::to_string(file["port"].get<int>())});
  EXPECT_NE(sockets.find("127.0.0.1:" + std::to_string(file["port"].get<int>())), std::string::npos) << sockets;
  // The local address is loopback only (the peer column reads 0.0.0.0:*).
  EXPECT_EQ(sockets.find("0.0.0.0:" + std::to_string(file["port"].get<int>())), std::string::npos) << sockets;
  EXPECT_EQ(sockets.find("[::]:" + std::to_string(file["port"].get<int>())), std::string::npos) << sockets;

  // Refused before authentication: the token never shows in a reply.
  ControlClient stranger;
  ASSERT_TRUE(stranger.connect(static_cast<uint16_t>(file["port"].get<int>())));
  const Json refused = stranger.request("ui.state");
  EXPECT_EQ(refused["error"]["message"], "authenticate first: auth {token}");
  const std::string token = file["token"];
  const Json state = session().call("ui.state");
  EXPECT_EQ(state.dump().find(token), std::string::npos);
  EXPECT_EQ(session().quit(), 0);
  EXPECT_EQ(session().log().find(token), std::string::npos);
}

TEST_F(Window, OpensCorpusFilesAndClicksTabsByLabel) {
  const auto files = plain_corpus_files(3);
  ASSERT_FALSE(files.empty());
  ASSERT_TRUE(session().launch());
  for (const CorpusFile& file : files) {
    const Json opened = session().request("ui.open", {{"path", file.path.string()}});
    ASSERT_TRUE(opened.contains("result")) << opened.dump();
    // The file opens on the worker; a file our reader refuses says so on the status line.
    EXPECT_EQ(opened["result"]["accepted"], file.path.string());
    Json state;
    ASSERT_TRUE(session().wait_until([&](const Json& s) {
      state = s;
      return (!s["documents"].empty() && s["documents"].back()["path"] == file.path.string()) ||
             (s["notice"].is_string() && s["notice"].get<std::string>().starts_with("Couldn't"));
    }));
    if (state["documents"].empty() || state["documents"].back()["path"] != file.path.string()) continue;
    const std::string pages = tool_output({"qpdf", "--show-npages", file.path.string()});
    const Json& document = state["documents"].back();
    EXPECT_EQ(document["path"], file.path.string());
    if (!pages.empty()) EXPECT_EQ(document["pages"].get<uint64_t>(), std::stoull(pages)) << file.name;
  }
  // Opening a file again selects its tab.
  const Json again = session().request("ui.open", {{"path", files.front().path.string()}});
  if (again.contains("result")) EXPECT_EQ(again["result"]["focused"], true);
  const Json state = session().call("ui.state");
  ASSERT_GE(state["documents"].size(), 1u);
  // Home, then back to a document by its tab's label.
  session().call("ui.click", {{"label", "Home"}});
  EXPECT_TRUE(session().wait_until([](const Json& s) { return s["home"] == true && s["active"].is_null(); }));
  const std::string name = state["documents"][0]["name"];
  const Json clicked = session().call("ui.click", {{"label", name}});
  EXPECT_EQ(clicked["label"], name);
  EXPECT_TRUE(session().wait_until(
      [](const Json& s) { return s["active"].is_object() && s["documents"][0]["active"] == true; }));
  // The snapshot's members are in byte order of their names.
  ControlClient raw;
  ASSERT_TRUE(raw.connect(static_cast<uint16_t>(session().control_file()["port"].get<int>())));
  raw.send_line(Json{{"id", 1}, {"method", "auth"}, {"params", {{"token", session().control_file()["token"]}}}}.dump() +
                "\n");
  ASSERT_TRUE(raw.read_line());
  raw.send_line(R"({"id":2,"method":"ui.state"})"
                "\n");
  const auto line = raw.read_line();
  ASSERT_TRUE(line);
  const auto ordered = nlohmann::ordered_json::parse(*line);
  std::vector<std::string> keys;
  for (const auto& [key, value] : ordered["result"].items()) keys.push_back(key);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << *line;
  EXPECT_EQ(keys.back(), "window");
  EXPECT_EQ(session().quit(), 0);
}

TEST_F(Window, ScreenshotsMatchTheWindowAndThePage) {
  // A file whose first page fits the window at one pixel per point.
  std::optional<CorpusFile> chosen;
  for (const CorpusFile& file : plain_corpus_files(12)) {
    const std::string info = tool_output({"qpdf", "--show-pages", file.path.string()});
    if (!info.empty()) {
      chosen = file;
      break;
    }
  }
  ASSERT_TRUE(chosen);
  ASSERT_TRUE(session().launch({chosen->path.string()}));
  // A start-up note floats over the page for its 3.5 s; the pictures are taken after it.
  ASSERT_TRUE(session().wait_until([](const Json& s) {
    return s["active"].is_object() && !s["active"]["pages_on_screen"].empty() && s["notice"].is_null();
  }));
  const Json state = session().call("ui.state");
  const double ppp = state["window"]["pixels_per_point"];
  const auto whole = session().screenshot();
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->width, static_cast<uint32_t>(std::ceil(state["window"]["width"].get<double>() * ppp)));
  EXPECT_EQ(whole->height, static_cast<uint32_t>(std::ceil(state["window"]["height"].get<double>() * ppp)));

  // A region is those pixels of the whole picture.
  const auto region = session().screenshot({100, 50, 300, 200});
  ASSERT_TRUE(region);
  ASSERT_EQ(region->width, 200u);
  ASSERT_EQ(region->height, 150u);
  size_t differing = 0;
  for (uint32_t y = 0; y < region->height; ++y) {
    for (uint32_t x = 0; x < region->width; ++x) differing += region->at(x, y) != whole->at(x + 100, y + 50);
  }
  EXPECT_EQ(differing, 0u);

  // The page shows exactly as mutool draws it at the same size.
  const Json rect = state["active"]["pages_on_screen"][0]["rect"];
  const double x0 = rect[0], y0 = rect[1], x1 = std::min(rect[2].get<double>(), state["window"]["width"].get<double>()),
               y1 = std::min(rect[3].get<double>(), state["window"]["height"].get<double>());
  const auto page = session().screenshot({x0, y0, x1, y1});
  ASSERT_TRUE(page);
  const fs::path drawn = session().dir() / "page.png";
  tool_output({"mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-o", drawn.string(), chosen->path.string(), "1"});
  const auto peer = decode_png(read_bytes(drawn));
  ASSERT_TRUE(peer);
  ASSERT_LE(page->width, peer->width);
  ASSERT_LE(page->height, peer->height);
  size_t off = 0;
  for (uint32_t y = 0; y < page->height; ++y) {
    for (uint32_t x = 0; x < page->width; ++x) {
      const auto a = page->at(x, y), b = peer->at(x, y);
      for (int c = 0; c < 3; ++c) off += std::abs(int(a[c]) - int(b[c])) > 1;
    }
  }
  EXPECT_EQ(off, 0u) << chosen->name;
  EXPECT_EQ(session().quit(), 0);
}

TEST_F(Window, SecondLaunchHandsItsFileOver) {
  const auto files = plain_corpus_files(1);
  ASSERT_FALSE(files.empty());
  ASSERT_TRUE(session().launch());
  RunningProgram second = session().spawn({files[0].path.string()}, "second.log");
  EXPECT_EQ(Session::wait_exit(second.pid, 30s), 0) << read_bytes(second.log);
  // The program names the file by its absolute path; the corpus folder may be
  // given with ".." or through a link.
  const fs::path wanted = fs::weakly_canonical(files[0].path);
  EXPECT_TRUE(session().wait_until([&](const Json& s) {
    return !s["documents"].empty() && s["documents"][0]["path"].is_string() &&
           fs::weakly_canonical(s["documents"][0]["path"].get<std::string>()) == wanted;
  }));

  // A request that is not an open request gets no answer, and is logged.
  const fs::path socket = session().dir() / "local" / "Quillet" /
                          ("instance-" + session().display().substr(1) + ".sock");
  ASSERT_TRUE(fs::exists(socket)) << socket;
  const fs::path request = session().dir() / "empty.json";
  write_file(request, "{\"open\":[]}\n");
  RunOptions options;
  options.timeout_seconds = 20;
  const RunResult socat = run({"sh", "-c", "socat -t 2 - UNIX-CONNECT:" + socket.string() + " < " + request.string()},
                              options);
  EXPECT_EQ(socat.out, "");
  EXPECT_TRUE(session().wait_until([&](const Json&) {
    return session().log().find("single instance: a launch's request failed (not an open request)") !=
           std::string::npos;
  }));
  // A 1 MiB nested line leaves the window alive.
  const fs::path deep = session().dir() / "deep.json";
  write_file(deep, std::string(1 << 20, '['));
  run({"sh", "-c", "socat -t 2 - UNIX-CONNECT:" + socket.string() + " < " + deep.string()}, options);
  EXPECT_TRUE(session().call("ui.state").is_object());
  EXPECT_EQ(session().quit(), 0);
}

TEST_F(Window, PortableModeKeepsDataBesideTheProgram) {
  const fs::path folder = session().dir() / "portable";
  fs::create_directories(folder);
  const fs::path program = folder / "quillet";
  std::error_code ec;
  fs::create_hard_link(E2eTest::binary(), program, ec);
  if (ec) fs::copy_file(E2eTest::binary(), program);
  write_file(folder / "portable.txt", "");
  Session portable(program.string());
  ASSERT_TRUE(portable.launch());
  EXPECT_TRUE(fs::is_directory(folder / "QuilletData" / "logs"));
  EXPECT_FALSE(fs::exists(portable.dir() / "local" / "Orvane"));
  EXPECT_EQ(portable.quit(), 0);

  // A data folder that can't be made: the launch goes on and says why.
  fs::remove_all(folder / "QuilletData");
  write_file(folder / "QuilletData", "not a folder");
  Session refused(program.string());
  ASSERT_TRUE(refused.launch());
  const Json state = refused.call("ui.state");
  const std::string notice = state["notice"];
  EXPECT_TRUE(notice.starts_with("Portable mode is off: " + (folder / "QuilletData").string() + " can't be written ("))
      << notice;
  EXPECT_TRUE(notice.ends_with("). Settings are kept in your user folder instead.")) << notice;
  EXPECT_EQ(refused.quit(), 0);
}

TEST_F(Window, ReducedMotionFollowsTheDesktopSetting) {
  session().env()["GSETTINGS_BACKEND"] = "keyfile";
  ASSERT_TRUE(session().launch());
  EXPECT_TRUE(session().wait_until(
      [&](const Json&) { return session().log().find("system animation effects: on") != std::string::npos; }, 5s));
  std::vector<std::string> args{"env"};
  for (const auto& [name, value] : session().env()) args.push_back(name + "=" + value);
  for (const char* a : {"gsettings", "set", "org.gnome.desktop.interface", "enable-animations", "false"})
    args.push_back(a);
  RunOptions options;
  options.timeout_seconds = 20;
  ASSERT_EQ(run(args, options).exit_code, 0);
  const auto changed = std::chrono::steady_clock::now();
  EXPECT_TRUE(session().wait_until(
      [&](const Json&) { return session().log().find("system animation effects: off") != std::string::npos; }, 4s));
  // The probe runs every 2 s; the rest is slack for a loaded machine.
  EXPECT_LE(std::chrono::steady_clock::now() - changed, 3500ms);
  EXPECT_EQ(session().quit(), 0);
}

}  // namespace
