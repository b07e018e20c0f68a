// The whole road of a new user, in the real program's window on a virtual
// X display: the first-run guide, a fetch and a report run from the
// dashboard, the report in the history page's reader and in the chosen
// folder, a kill during a report run and the resumed run, and a second
// launch that hands over to the running copy. Every outside service is a
// loopback fake; the keyring is the session's real one.
#include "RoadProcess.h"

#include "FakeOpenAlex.h"

#include "Platform/ChildProcess.h"
#include "Platform/Json.h"
#include "Support/LoopbackServer.h"
#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <regex>

namespace vellicor::test {

namespace fs = std::filesystem;
using road::RoadProcess;

namespace {

constexpr const char* modelKey = "sk-road-0123456789abcdef";
constexpr const char* firstISSN = "0036-8075";
constexpr const char* secondISSN = "0028-0836";
constexpr const char* question = "湿地碳循环";

// Today in the local calendar, as OpenAlex writes publication dates.
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

std::string paperTitle(int number) {
    return "Wetland Carbon Study " + std::to_string(number);
}

// The paper id the analysis request names (the prompt says "paperId: <n>").
std::string requestedPaperID(const std::string& body) {
    static const std::regex pattern(R"(paperId(?:: | 必须为 \\?")(\d+))");
    std::smatch match;
    return std::regex_search(body, match, pattern) ? match[1].str() : std::string();
}

std::string analysisReply(const std::string& paperID) {
    Json analysis = {
        {"paperId", paperID}, {"relevanceStatus", "relevant"}, {"relevanceText", "与研究方向相关"}};
    for (const char* module :
         {"shortHook", "apaCitation", "abstractTranslation", "plainExplanation", "researchQuestion",
          "methodAndEvidence", "keyFindings", "contribution", "limitations"}) {
        analysis[module] = std::string(module) + " 的中文内容";
    }
    std::string argument;
    for (int index = 0; index < 520; ++index) {
        argument += "论";
    }
    analysis["detailedArgument"] = argument;
    return Json{{"id", "chatcmpl-road"},
                {"object", "chat.completion"},
                {"choices", Json::array({{{"index", 0},
                                          {"message", {{"role", "assistant"}, {"content", analysis.dump()}}},
                                          {"finish_reason", "stop"}}})},
                {"usage", {{"prompt_tokens", 100}, {"completion_tokens", 20}, {"total_tokens", 120}}}}
        .dump();
}

// An OpenAI-compatible chat completions service: every analysis request is
// answered with a relevant analysis of its paper, except that from the
// `holdFrom`-th request on, requests wait until released (then the
// connection's program is usually gone, or the answer goes out late).
class RoadChatModel {
public:
    RoadChatModel() {
        m_server.server().Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            const auto paperID = requestedPaperID(request.body);
            {
                std::unique_lock lock(m_mutex);
                ++m_count;
                m_papers.push_back(paperID);
                if (m_holdFrom > 0 && m_count >= m_holdFrom) {
                    ++m_held;
                    m_changed.notify_all();
                    m_changed.wait(lock, [&] { return m_released; });
                }
            }
            response.set_content(analysisReply(paperID), "application/json");
        });
        m_server.start();
    }
    ~RoadChatModel() {
        release();
        m_server.stop();
    }

    std::string baseURL() const { return m_server.baseURL() + "/v1"; }
    void holdFrom(int request) {
        const std::lock_guard lock(m_mutex);
        m_count = 0;
        m_held = 0;
        m_released = false;
        m_holdFrom = request;
    }
    void release() {
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }
    bool waitForHeld(std::chrono::seconds limit) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_held > 0; });
    }
    std::vector<std::string> papers() const {
        const std::lock_guard lock(m_mutex);
        return m_papers;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
    int m_holdFrom = 0;
    int m_held = 0;
    bool m_released = true;
    std::vector<std::string> m_papers;
    LoopbackServer m_server;
};

class WholeRoadTest : public SandboxTest {
protected:
    WholeRoadTest() {
        // The publisher serves a real article's PDF for every paper; Unpaywall
        // points there.
        m_publisher.server().Get(R"(/pdf/.*)", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(readFileBytes(fs::path(VELLICOR_FIXTURES_DIR) / "pdfs" / "TAMReview.pdf"),
                                 "application/pdf");
        });
        m_publisher.start();
        m_unpaywall.server().Get(R"(/v2/(.*))", [this](const httplib::Request& request,
                                                       httplib::Response& response) {
            const std::string doi = request.matches[1];
            const std::string pdf = m_publisher.baseURL() + "/pdf/" + doi.substr(doi.rfind('/') + 1) + ".pdf";
            const Json location = {{"url", pdf},
                                   {"url_for_pdf", pdf},
                                   {"host_type", "publisher"},
                                   {"version", "publishedVersion"},
                                   {"license", "cc-by"}};
            response.set_content(Json{{"doi", doi},
                                      {"is_oa", true},
                                      {"best_oa_location", location},
                                      {"oa_locations", Json::array({location})}}
                                     .dump(),
                                 "application/json");
        });
        m_unpaywall.start();
        // Notion and Zotero: the road sets up neither, so nothing may reach them.
        m_notion.start();
        m_zotero.start();
    }

    // Works 1… of both journals, `count` in all, published today.
    void publishWorks(int count) {
        std::vector<Json> first;
        std::vector<Json> second;
        for (int number = 1; number <= count; ++number) {
            Json work = FakeOpenAlex::work("W90000" + std::to_string(number),
                                           number % 2 ? firstISSN : secondISSN, today());
            work["title"] = paperTitle(number);
            work["best_oa_location"] = {
                {"pdf_url", m_publisher.baseURL() + "/pdf/W90000" + std::to_string(number) + ".pdf"},
                {"is_oa", true}};
            (number % 2 ? first : second).push_back(work);
        }
        m_openAlex.answerISSN(firstISSN, {FakeOpenAlex::page(first)});
        m_openAlex.answerISSN(secondISSN, {FakeOpenAlex::page(second)});
    }

    std::unique_ptr<RoadProcess> launch(const std::string& mode) {
        std::vector<std::string> arguments = {
            VELLICOR_WHOLE_ROAD_APP,
            "--road-mode=" + mode,
            "--road-openalex=" + m_openAlex.baseURL() + "/",
            "--road-unpaywall=" + m_unpaywall.baseURL() + "/",
            "--road-notion=" + m_notion.baseURL() + "/v1",
            "--road-zotero=" + m_zotero.baseURL() + "/",
            "--road-chat-model=" + m_chat.baseURL(),
            "--road-model-key=" + std::string(modelKey),
            "--road-report-folder=" + reportFolder().string(),
            "--road-screenshots=" + std::string(VELLICOR_WHOLE_ROAD_SCREENSHOTS),
            "--road-issn=" + std::string(firstISSN),
            "--road-issn=" + std::string(secondISSN),
            "--road-question=" + std::string(question),
        };
        return std::make_unique<RoadProcess>(
            arguments, std::map<std::string, std::string>{{"HOME", (sandbox() / "home").string()},
                                                          {"DISPLAY", m_display},
                                                          {"QT_QPA_PLATFORM", "xcb"},
                                                          {"XDG_DATA_HOME", ""},
                                                          {"XDG_CONFIG_HOME", ""},
                                                          {"XDG_CACHE_HOME", ""},
                                                          // The program decides about the web
                                                          // engine's sandbox itself (CI runs this
                                                          // as root, where Chromium refuses it):
                                                          // nothing set by hand may decide for it.
                                                          {"QTWEBENGINE_DISABLE_SANDBOX", ""},
                                                          {"QTWEBENGINE_CHROMIUM_FLAGS", ""},
                                                          // Leaks are the layer tests' to find; at the
                                                          // end of a whole program the libraries' own
                                                          // one-time allocations show up unattributed.
                                                          {"ASAN_OPTIONS", "detect_leaks=0"}});
    }

    // Says what a program said, in the test's log, when its part ends.
    struct Echo {
        const RoadProcess& program;
        std::string name;
        ~Echo() {
            for (const auto& line : program.lines()) {
                std::cout << "[" << name << "] " << line << "\n";
            }
            std::cout.flush();
        }
    };

    fs::path reportFolder() const { return sandbox() / "Reports"; }
    std::vector<fs::path> reportFiles(const std::string& extension) const {
        std::vector<fs::path> files;
        if (fs::exists(reportFolder())) {
            for (const auto& entry : fs::directory_iterator(reportFolder())) {
                if (entry.path().extension() == extension) {
                    files.push_back(entry.path());
                }
            }
        }
        std::sort(files.begin(), files.end(), [](const fs::path& left, const fs::path& right) {
            return fs::last_write_time(left) < fs::last_write_time(right);
        });
        return files;
    }
    static std::string pdfText(const fs::path& file) {
        ChildProcess::Options pdftotext;
        pdftotext.executable = "/usr/bin/pdftotext";
        pdftotext.arguments = {"-enc", "UTF-8", file.string(), "-"};
        const std::string text = ChildProcess::run(pdftotext).standardOutput;
        // Lines broken by the layout are joined again.
        std::string joined;
        for (char c : text) {
            if (c == '\n' || c == '\r' || c == '\f') {
                c = ' ';
            }
            if (!(c == ' ' && !joined.empty() && joined.back() == ' ')) {
                joined += c;
            }
        }
        return joined;
    }

    void startDisplay() {
        // Xvfb picks a free display and writes its number on standard output.
        m_xvfb = std::make_unique<RoadProcess>(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1",
                                                                        "-screen", "0", "1600x1000x24",
                                                                        "-nolisten", "tcp", "-noreset"},
                                               std::map<std::string, std::string>{});
        const auto number = m_xvfb->waitForLine("", std::chrono::seconds(30));
        ASSERT_TRUE(number.has_value()) << "Xvfb did not start";
        m_display = ":" + *number;
    }

    FakeOpenAlex m_openAlex;
    RoadChatModel m_chat;
    LoopbackServer m_publisher;
    LoopbackServer m_unpaywall;
    LoopbackServer m_notion;
    LoopbackServer m_zotero;
    // Stopped with SIGTERM, so it removes its lock and socket.
    struct Display {
        std::unique_ptr<RoadProcess> server;
        ~Display() {
            if (server) {
                server->terminate();
            }
        }
    } m_xvfbDisplay;
    std::unique_ptr<RoadProcess>& m_xvfb = m_xvfbDisplay.server;
    std::string m_display;
};

TEST_F(WholeRoadTest, NewUserRoad) {
    ASSERT_NO_FATAL_FAILURE(startDisplay());
    fs::create_directories(sandbox() / "home");
    fs::create_directories(reportFolder());
    fs::remove_all(VELLICOR_WHOLE_ROAD_SCREENSHOTS);

    // First launch: the guide, a fetch of three works, a report run whose
    // first analysis waits until the run panel has shown the run.
    publishWorks(3);
    m_chat.holdFrom(1);
    auto first = launch("first");
    const Echo firstEcho{*first, "first"};
    const auto active = first->waitForLine("ROAD run-panel-active");
    m_chat.release();
    ASSERT_TRUE(active.has_value()) << "the run panel never showed the report run";
    EXPECT_NE(active->find("正在摘要"), std::string::npos) << *active;
    EXPECT_NE(active->find("/3"), std::string::npos)
        << "a progress bar over the run's three papers: " << *active;
    // The history page's reader shows the report with its papers.
    const auto reader = first->waitForLine("ROAD reader-text");
    ASSERT_TRUE(reader.has_value()) << "the reader never showed the report";
    for (int number = 1; number <= 3; ++number) {
        SCOPED_TRACE(number);
        EXPECT_NE(reader->find(paperTitle(number)), std::string::npos) << *reader;
    }
    const auto read = first->waitForLine("ROAD report-read");
    ASSERT_TRUE(read.has_value()) << "the report was not read";

    const auto pdfs = reportFiles(".pdf");
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(reportFiles(".md").size(), 1u);
    const std::string firstText = pdfText(pdfs.front());
    for (int number = 1; number <= 3; ++number) {
        SCOPED_TRACE(number);
        EXPECT_NE(firstText.find(paperTitle(number)), std::string::npos) << firstText.substr(0, 2000);
    }

    // A second start while the first runs shows the first window and ends.
    ASSERT_TRUE(first->waitForLine("ROAD awaiting-second").has_value());
    auto second = launch("second");
    const Echo secondEcho{*second, "second"};
    EXPECT_EQ(second->waitForExit(std::chrono::seconds(60)), std::optional<int>(0));
    EXPECT_TRUE(first->waitForLine("ROAD shown-again").has_value());
    EXPECT_TRUE(first->waitForLine("ROAD done").has_value());
    EXPECT_EQ(first->waitForExit(), std::optional<int>(0));

    // Killed during a report run: four new works, the run's first
    // analysis waits, and the program is killed there.
    std::cout << "[road] analysis requests of the first run: " << m_chat.papers().size() << "\n";
    publishWorks(7);
    m_chat.holdFrom(1);
    auto killed = launch("kill");
    const Echo killedEcho{*killed, "kill"};
    ASSERT_TRUE(m_chat.waitForHeld(std::chrono::seconds(120))) << "the report run never reached the model";
    killed->kill();
    m_chat.release();
    EXPECT_EQ(reportFiles(".pdf").size(), 1u) << "nothing is delivered by the killed run";

    // Started again: the interrupted work is requeued and the next report
    // run delivers every new paper once.
    m_chat.holdFrom(0);
    auto resumed = launch("resume");
    const Echo resumedEcho{*resumed, "resume"};
    const auto recovery = resumed->waitForLine("ROAD recovery");
    ASSERT_TRUE(recovery.has_value());
    EXPECT_NE(recovery->find("已恢复上次中断的任务：重新入队 "), std::string::npos) << *recovery;
    EXPECT_TRUE(resumed->waitForLine("ROAD done").has_value());
    EXPECT_EQ(resumed->waitForExit(), std::optional<int>(0));

    const auto allPDFs = reportFiles(".pdf");
    ASSERT_EQ(allPDFs.size(), 2u);
    EXPECT_EQ(reportFiles(".md").size(), 2u);
    const std::string secondText = pdfText(allPDFs.back());
    for (int number = 1; number <= 7; ++number) {
        SCOPED_TRACE(number);
        const bool inSecond = secondText.find(paperTitle(number)) != std::string::npos;
        EXPECT_EQ(inSecond, number > 3) << "each paper is delivered once, in the report of its run";
    }
    EXPECT_TRUE(m_notion.requests().empty());
    EXPECT_TRUE(m_zotero.requests().empty());
    std::cout << "[road] publisher PDF requests: " << m_publisher.requests().size()
              << ", Unpaywall requests: " << m_unpaywall.requests().size() << "\n";
}

} // namespace

} // namespace vellicor::test
