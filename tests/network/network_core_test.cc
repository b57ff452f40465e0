#include "network/network_core.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "network/network_feature.h"
#include "platform/dispatch/manual_scheduler.h"
#include "platform/net/url_session.h"
#include "scripted_session_methods.h"
#include "testing/log_capture.h"
#include "testing/manual_producers.h"
#include "testing/spool.h"

namespace obx {
namespace {

using platform::Data;
using testing::ManualAppCycle;
using testing::ManualBatches;
using platform::URL;
using platform::URLError;
using platform::URLRequest;
using platform::URLResponse;

constexpr const char* kCollection = "http://collect.test:8080";

Data bytes(const std::string& text) { return Data(text.begin(), text.end()); }

std::shared_ptr<const URLResponse> http(const std::string& url, int status) {
  return std::make_shared<platform::HTTPURLResponse>(
      *URL::fromString(url), status, platform::HTTPHeaders{{"Content-Type", "text/plain"}}, std::nullopt);
}

// What the application's handler got, each time it ran.
struct HandlerCalls {
  int count = 0;
  std::optional<Data> data;
  std::optional<std::string> location;
  std::shared_ptr<const URLResponse> response;
  std::optional<URLError> error;

  platform::DataTaskCompletion dataHandler() {
    return [this](std::optional<Data> d, std::shared_ptr<const URLResponse> r, std::optional<URLError> e) {
      ++count;
      data = std::move(d);
      response = std::move(r);
      error = std::move(e);
    };
  }
  platform::DownloadTaskCompletion downloadHandler() {
    return [this](std::optional<std::string> l, std::shared_ptr<const URLResponse> r, std::optional<URLError> e) {
      ++count;
      location = std::move(l);
      response = std::move(r);
      error = std::move(e);
    };
  }
};

class NetworkCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Configuration configuration("account", "property", Consent::analyticsAndRecording, false, true, false, false, true);
    configuration.endpoint = Endpoint::custom(kCollection, std::string(kCollection) + "/replay/");
    spool_.reopen(testing::Spool::Options().withConfiguration(
        std::make_shared<SDKConfiguration>(configuration, Platform::native(), scheduler_)));
    configuration_ = spool_.configuration();
  }

  void makeCore() {
    core_ = NetworkCore::make(NetworkDependencies{batches_, configuration_, appCycle_}, spool_.dataController(), scheduler_);
    scheduler_->runUntilIdle();
  }

  BatchContext showScreen(const std::string& name, bool discardTracking = false) {
    ++screens_;
    BatchContext batch = testing::Spool::batch("SCREEN" + std::to_string(screens_) + "_" + std::to_string(screens_),
                                               scheduler_->now(), name, discardTracking);
    batches_->publish(batch);
    scheduler_->runUntilIdle();
    return batch;
  }

  std::vector<Json> networkEvents(const BatchContext& batch) {
    scheduler_->runUntilIdle();
    std::vector<Json> list;
    for (const Json& event : spool_.events(batch)) {
      if (event["t"] == "network") list.push_back(event);
    }
    return list;
  }

  std::string writeFile(const std::string& name, std::size_t size) {
    const auto path = spool_.sandbox().path() / name;
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    return path.string();
  }

  std::shared_ptr<platform::ManualScheduler> scheduler_ = platform::ManualScheduler::make();
  testing::Spool spool_{scheduler_};
  testing::LogCapture logs_;
  std::shared_ptr<SDKConfiguration> configuration_;
  std::shared_ptr<ManualBatches> batches_ = std::make_shared<ManualBatches>(scheduler_, std::nullopt);
  std::shared_ptr<ManualAppCycle> appCycle_ = std::make_shared<ManualAppCycle>(scheduler_, AppStateCycle::active);
  std::shared_ptr<platform::URLSession> session_ =
      platform::URLSession::make(platform::URLSessionConfiguration::defaultSessionConfiguration(), scheduler_);
  testing::ScriptedSessionMethods scripted_;  // outlives the core, whose interceptors sit on top of it
  std::shared_ptr<NetworkCore> core_;
  int screens_ = 0;
};

// Each of the six factory operations turns a finished task into one "network" event of the current
// batch: URL split at "?", method, status, sizes sent and received, the creation date in seconds and
// the time to the completion in milliseconds; failures keep code 0 and the error's text. The
// application's handler runs once with exactly the values the session gave.
TEST_F(NetworkCoreTest, EachFactoryOperationRecordsOneEvent) {
  makeCore();
  BatchContext batch = showScreen("Home");
  const std::string download = writeFile("download.bin", 1234);
  const auto ok = http("http://api.test/items", 200);

  struct Case {
    const char* what;
    std::function<void(platform::URLSession&, HandlerCalls&)> make;
    std::function<void(testing::ScriptedSessionMethods&, std::size_t)> finish;
    struct {
      const char *host, *parameters, *method;
      int code, sent, received;
      const char* error;
    } expected;
  };
  URLRequest post(*URL::fromString("http://api.test/orders?"));
  post.httpMethod = "POST";
  post.httpBody = bytes("1234567");
  URLRequest put(*URL::fromString("http://api.test/a?x=1?y=2"));
  put.httpMethod = "PUT";
  URLRequest putWithBody = put;
  putWithBody.httpBody = bytes("abc");
  const Case cases[] = {
      {"data task of a URL with a query",
       [](auto& s, auto& h) { s.dataTaskWithURL(*URL::fromString("http://api.test/items?a=1&b=2"), h.dataHandler()); },
       [&](auto& m, std::size_t i) { m.finishData(i, bytes("hello"), ok, std::nullopt); },
       {"http://api.test/items", "a=1&b=2", "GET", 200, 0, 5, ""}},
      {"data task of a request ending in \"?\"",
       [&](auto& s, auto& h) { s.dataTaskWithRequest(post, h.dataHandler()); },
       [&](auto& m, std::size_t i) { m.finishData(i, bytes("ok"), http("http://api.test/orders", 201), std::nullopt); },
       {"http://api.test/orders", "", "POST", 201, 7, 2, ""}},
      {"upload of data: the uploaded bytes are not counted, the middle query piece is lost",
       [&](auto& s, auto& h) { s.uploadTaskWithRequestFromData(put, Data(100, 1), h.dataHandler()); },
       [&](auto& m, std::size_t i) { m.finishData(i, Data(), http("http://api.test/a", 500), std::nullopt); },
       {"http://api.test/a", "y=2", "PUT", 500, 0, 0, ""}},
      {"upload of a file: the request's own body is counted",
       [&](auto& s, auto& h) { s.uploadTaskWithRequestFromFile(putWithBody, URL::fileURL(download), h.dataHandler()); },
       [&](auto& m, std::size_t i) { m.finishData(i, bytes("done"), http("http://api.test/a", 200), std::nullopt); },
       {"http://api.test/a", "y=2", "PUT", 200, 3, 4, ""}},
      {"download of a URL: the file's size is received",
       [](auto& s, auto& h) { s.downloadTaskWithURL(*URL::fromString("http://api.test/file"), h.downloadHandler()); },
       [&](auto& m, std::size_t i) { m.finishDownload(i, download, http("http://api.test/file", 200), std::nullopt); },
       {"http://api.test/file", "", "GET", 200, 0, 1234, ""}},
      {"failed download: no response, code 0 and the error's text",
       [&](auto& s, auto& h) { s.downloadTaskWithRequest(post, h.downloadHandler()); },
       [](auto& m, std::size_t i) {
         m.finishDownload(i, std::nullopt, nullptr, URLError::make(URLError::kNetworkConnectionLost));
       },
       {"http://api.test/orders", "", "POST", 0, 7, 0, "The network connection was lost."}},
      {"cancelled data task: no data, the error",
       [](auto& s, auto& h) { s.dataTaskWithURL(*URL::fromString("http://api.test/slow"), h.dataHandler()); },
       [](auto& m, std::size_t i) { m.finishData(i, std::nullopt, nullptr, URLError::make(URLError::kCancelled)); },
       {"http://api.test/slow", "", "GET", 0, 0, 0, "cancelled"}},
  };

  std::size_t recorded = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandlerCalls handler;
    const double created = scheduler_->now();
    c.make(*session_, handler);
    ASSERT_EQ(scripted_.calls().size(), recorded + 1);
    scheduler_->advance(0.25);
    c.finish(scripted_, recorded);
    ++recorded;

    auto events = networkEvents(batch);
    ASSERT_EQ(events.size(), recorded);
    const auto& e = c.expected;
    const Json expected = {{"host", e.host}, {"parameters", e.parameters}, {"method", e.method}, {"code", e.code},
                           {"dateRequest", static_cast<std::int64_t>(created)}, {"duration", 250},
                           {"bytesSent", e.sent}, {"bytesReceived", e.received}, {"error", e.error},
                           {"private", false}};
    EXPECT_EQ(events.back()["d"], expected);
    EXPECT_EQ(events.back()["o"], static_cast<std::int64_t>((scheduler_->now() - batch.viewContext.dateScreen) * 1000));
    EXPECT_EQ(handler.count, 1);
  }
}

// The handler gets the session's own values, untouched: the same response object, the data and the
// error as given, the download's file still there to read.
TEST_F(NetworkCoreTest, HandlerGetsTheSessionsOwnValues) {
  makeCore();
  showScreen("Home");
  const std::string file = writeFile("payload.bin", 10);
  const auto response = http("http://api.test/items", 404);

  HandlerCalls data;
  session_->dataTaskWithURL(*URL::fromString("http://api.test/items"), data.dataHandler());
  scripted_.finishData(0, bytes("not here"), response, URLError::make(URLError::kBadServerResponse));
  EXPECT_EQ(data.count, 1);
  EXPECT_EQ(data.data, bytes("not here"));
  EXPECT_EQ(data.response, response);
  ASSERT_TRUE(data.error);
  EXPECT_EQ(data.error->code, URLError::kBadServerResponse);

  HandlerCalls download;
  session_->downloadTaskWithURL(*URL::fromString("http://api.test/file"), download.downloadHandler());
  scripted_.finishDownload(1, file, response, std::nullopt);
  EXPECT_EQ(download.count, 1);
  EXPECT_EQ(download.location, file);
  EXPECT_EQ(download.response, response);
  EXPECT_FALSE(download.error);
  EXPECT_TRUE(std::filesystem::exists(file));
}

// Requests that are not recorded: the handler still runs once, and the batch holds no "network".
TEST_F(NetworkCoreTest, DroppedRequestsWriteNothing) {
  configuration_->editLiveConfiguration(
      [](LiveConfiguration& live) { live.disableScreenTracking = StringList{"Secret"}; });
  configuration_->applyLiveConfiguration();
  makeCore();

  struct Case {
    const char* what;
    const char* url;
    const char* screen = "Home";
    bool discardTracking = false;
    bool background = false;
    bool noData = false;
  };
  const Case cases[] = {
      {"the collection endpoint itself", kCollection},
      {"a longer path on the collection endpoint", "http://collect.test:8080/asset/?type=zip&wid=prop"},
      {"the collection endpoint spelt in capitals", "HTTP://Collect.TEST:8080/i/account/property/app.session"},
      {"a screen listed in disableScreenTracking", "http://api.test/items", "Secret"},
      {"a screen discarded from tracking", "http://api.test/items", "Home", true},
      {"a request ending in the background", "http://api.test/items", "Home", false, true},
      {"neither data nor error", "http://api.test/items", "Home", false, false, true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    appCycle_->publish(AppStateCycle::active);
    BatchContext batch = showScreen(c.screen, c.discardTracking);
    HandlerCalls handler;
    session_->dataTaskWithURL(*URL::fromString(c.url), handler.dataHandler());
    if (c.background) {
      appCycle_->publish(AppStateCycle::background);
      scheduler_->runUntilIdle();
    }
    if (c.noData) {
      scripted_.finishData(i, std::nullopt, http(c.url, 204), std::nullopt);
    } else {
      scripted_.finishData(i, bytes("x"), http(c.url, 200), std::nullopt);
    }
    EXPECT_TRUE(networkEvents(batch).empty());
    EXPECT_EQ(handler.count, 1);
  }
}

// With no batch current nothing is recorded; a request that ends after the screen changed is stored
// in the batch current when it ends.
TEST_F(NetworkCoreTest, RequestIsStoredInTheBatchCurrentWhenItEnds) {
  makeCore();
  HandlerCalls early;
  session_->dataTaskWithURL(*URL::fromString("http://api.test/early"), early.dataHandler());
  scripted_.finishData(0, bytes("x"), http("http://api.test/early", 200), std::nullopt);
  scheduler_->runUntilIdle();
  EXPECT_EQ(early.count, 1);

  BatchContext first = showScreen("Home");
  HandlerCalls late;
  session_->dataTaskWithURL(*URL::fromString("http://api.test/late"), late.dataHandler());
  BatchContext second = showScreen("Detail");
  scripted_.finishData(1, bytes("x"), http("http://api.test/late", 200), std::nullopt);
  EXPECT_TRUE(networkEvents(first).empty());
  auto events = networkEvents(second);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["d"]["host"], "http://api.test/late");
}

// The host is the part before the "?" without any credentials; the parameters, with the fragment,
// are kept only while URL parameters are captured. A host that merely begins like the collection
// endpoint is someone else's traffic.
TEST_F(NetworkCoreTest, HostAndParametersOfARequest) {
  const struct {
    const char* url;
    bool capture;
    const char* host;
    const char* parameters;
  } cases[] = {
      {"http://api.test/search?q=secret", false, "http://api.test/search", ""},
      {"https://user:pass@api.test/search?q=1#token", false, "https://api.test/search", ""},
      {"https://user:pass@api.test/search?q=1#token", true, "https://api.test/search", "q=1#token"},
      {"https://user@api.test:8443/page#access_token=x", false, "https://api.test:8443/page", ""},
      {"https://user@api.test:8443/page#access_token=x", true, "https://api.test:8443/page", "#access_token=x"},
      {"http://collect.test:8080@evil.test/x", true, "http://evil.test/x", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const bool capture = c.capture;
    configuration_->editUserConfiguration([&](UserConfiguration& user) { user.captureURLParameters = capture; });
    configuration_->applyUserConfiguration();
    makeCore();
    BatchContext batch = showScreen("Home");
    HandlerCalls handler;
    session_->dataTaskWithURL(*URL::fromString(c.url), handler.dataHandler());
    scripted_.finishData(scripted_.calls().size() - 1, bytes("x"), http("http://api.test/", 200), std::nullopt);
    auto events = networkEvents(batch);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["d"]["host"], c.host);
    EXPECT_EQ(events[0]["d"]["parameters"], c.parameters);
    core_.reset();
  }
}

// A task made without a handler passes through unseen, and a download whose file can't be measured
// and that has no error is not reported.
TEST_F(NetworkCoreTest, UnmeasurableTasksAreNotSeen) {
  makeCore();
  BatchContext batch = showScreen("Home");
  auto task = session_->dataTaskWithURL(*URL::fromString("http://api.test/items"), nullptr);
  ASSERT_TRUE(task);
  ASSERT_EQ(scripted_.calls().size(), 1u);
  EXPECT_FALSE(scripted_.calls()[0].dataHandler);

  HandlerCalls handler;
  session_->downloadTaskWithURL(*URL::fromString("http://api.test/file"), handler.downloadHandler());
  scripted_.finishDownload(1, (spool_.sandbox().path() / "gone.bin").string(), http("http://api.test/file", 200), std::nullopt);
  EXPECT_EQ(handler.count, 1);
  EXPECT_TRUE(networkEvents(batch).empty());
}

// Destroying the feature puts every factory operation back and ends its subscriptions; a task made
// before and finished after still reaches its handler, unrecorded.
TEST_F(NetworkCoreTest, TeardownRestoresTheOperations) {
  platform::Class* cls = platform::URLSession::runtimeClass();
  const char* selectors[] = {platform::URLSession::kDataTaskWithURL,
                             platform::URLSession::kDataTaskWithRequest,
                             platform::URLSession::kDownloadTaskWithURL,
                             platform::URLSession::kDownloadTaskWithRequest,
                             platform::URLSession::kUploadTaskWithRequestFromData,
                             platform::URLSession::kUploadTaskWithRequestFromFile};
  std::vector<platform::IMP> before;
  for (const char* selector : selectors) before.push_back(cls->instanceMethod(selector)->implementation());

  makeCore();
  for (std::size_t i = 0; i < std::size(selectors); ++i) {
    EXPECT_NE(cls->instanceMethod(selectors[i])->implementation(), before[i]) << selectors[i];
  }
  EXPECT_EQ(batches_->observerCount(), 1u);
  BatchContext batch = showScreen("Home");
  HandlerCalls handler;
  session_->dataTaskWithURL(*URL::fromString("http://api.test/items"), handler.dataHandler());

  auto feature = std::make_shared<NetworkFeature>(std::move(core_));
  EXPECT_EQ(feature->key(), "Network");
  feature.reset();
  scheduler_->runUntilIdle();
  for (std::size_t i = 0; i < std::size(selectors); ++i) {
    EXPECT_EQ(cls->instanceMethod(selectors[i])->implementation(), before[i]) << selectors[i];
  }
  EXPECT_EQ(batches_->observerCount(), 0u);
  EXPECT_EQ(appCycle_->observerCount(), 0u);

  scripted_.finishData(0, bytes("x"), http("http://api.test/items", 200), std::nullopt);
  EXPECT_EQ(handler.count, 1);
  EXPECT_TRUE(networkEvents(batch).empty());
}

// An operation that can't be replaced is logged at developer level with its handle's message; the
// other five are still measured.
TEST_F(NetworkCoreTest, OperationThatCannotBeReplacedIsLoggedAndSkipped) {
  platform::Method* method =
      platform::URLSession::runtimeClass()->instanceMethod(platform::URLSession::kDataTaskWithURL);
  platform::IMP scripted = platform::methodSetImplementation(
      method, platform::Implementation::make<void(platform::Object&)>([](platform::Object&) {}));
  makeCore();
  platform::methodSetImplementation(method, scripted);

  EXPECT_TRUE(logs_.contains(
      "RUM URL Interceptor Handle swizzle error no replaceable method \"dataTaskWithURL:completionHandler:\" on "
      "NSURLSession",
      LogLevel::developer));
  BatchContext batch = showScreen("Home");
  HandlerCalls unmeasured;
  session_->dataTaskWithURL(*URL::fromString("http://api.test/a"), unmeasured.dataHandler());
  HandlerCalls measured;
  session_->dataTaskWithRequest(URLRequest(*URL::fromString("http://api.test/b")), measured.dataHandler());
  scripted_.finishData(0, bytes("x"), http("http://api.test/a", 200), std::nullopt);
  scripted_.finishData(1, bytes("x"), http("http://api.test/b", 200), std::nullopt);
  auto events = networkEvents(batch);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["d"]["host"], "http://api.test/b");
  EXPECT_EQ(unmeasured.count, 1);
}

}  // namespace
}  // namespace obx
