// The servers of OAuth 2.0 sign-in as the store meets them: a URL of the tests' provider opened
// with ShellExecute goes through Wine's winebrowser to the test browser, which signs olga in and
// brings the code to a loopback listener of this process, as it would to the store's.
#include "tests/store/hostile_server.h"
#include "tests/store/mail_servers.h"
#include "tests/support/test_support.h"

#include <winsock2.h>
#include <shellapi.h>

#include <gtest/gtest.h>

// The first request line that reaches the listener within the deadline, answered with a page.
static std::string FirstRequestLine(SOCKET listener, int seconds)
{
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener, &ready);
    timeval wait = { seconds, 0 };
    if (select(0, &ready, nullptr, nullptr, &wait) != 1)
        return "";
    SOCKET client = accept(listener, nullptr, nullptr);
    DWORD timeout = 5000;
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, (const char *)&timeout, sizeof timeout);
    std::string request;
    char buffer[1024];
    int n;
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384 &&
           (n = recv(client, buffer, sizeof buffer, 0)) > 0)
        request.append(buffer, n);
    static const char page[] = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\nSigned in";
    send(client, page, sizeof page - 1, 0);
    closesocket(client);
    return request.substr(0, request.find("\r\n"));
}

class OAuthServersTest : public testing::Test {
protected:
    std::string dirUnix, dirWindows;
    std::vector<unsigned short> ports = std::vector<unsigned short>(4);
    unsigned short oauthPort = 0;

    void TearDown() override { StopMailServers(dirUnix, dirWindows); }
};

TEST_F(OAuthServersTest, AUrlOpenedWithShellExecuteBringsTheListenerACode)
{
    ASSERT_TRUE(StartMailServersWithOAuth("mvoauth", dirUnix, dirWindows, ports, oauthPort));
    ASSERT_TRUE(UseTestBrowser(dirUnix, dirWindows, "consent"));
    unsigned short listenerPort = 0;
    SOCKET listener = ListenOnLoopback(listenerPort);
    std::string redirect = "http%3A%2F%2F127.0.0.1%3A" + std::to_string(listenerPort) + "%2F";
    std::string url = "http://127.0.0.1:" + std::to_string(oauthPort) +
                      "/authorize?response_type=code&client_id=mailvane-test&scope=mail%20offline_access"
                      "&state=s1x2&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
                      "&code_challenge_method=S256&redirect_uri=" + redirect;

    EXPECT_GT((INT_PTR)ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL), 32);
    std::string request = FirstRequestLine(listener, 30);
    closesocket(listener);
    EXPECT_EQ(request.rfind("GET /?code=", 0), 0u) << request;
    EXPECT_NE(request.find("&state=s1x2 "), std::string::npos) << request;
    std::string log;
    for (int waited = 0; waited < 100 && log.find("done") == std::string::npos; waited++, Sleep(100))
        log = TestBrowserLog(dirWindows);
    EXPECT_NE(log.find("listener-status 200"), std::string::npos) << log;
    EXPECT_NE(OAuthProviderLog(dirWindows).find("POST /authorize consent -> 302"), std::string::npos);
}
