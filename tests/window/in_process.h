// The program started inside the test's own process, on real windows, with the scripted
// Simple MAPI double, a recorder in place of the sound calls and a stand-in read walk.
#ifndef MAILVANE_IN_PROCESS_H
#define MAILVANE_IN_PROCESS_H

#include "app/app_state.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "app/startup.h"
#include "mail/check_cycle.h"
#include "mail/mail_session.h"
#include "resources/edition.h"
#include "resources/resource.h"
#include "tests/support/test_support.h"
#include "winutil/center_dialog.h"
#include "winutil/zurade_icon.h"
#include "zurade/sounds.h"
#include "zurade/zurade_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Every sound call, as "play <file> flags" / "play memory:<resource> flags" / "beep".
extern std::vector<std::string> g_soundCalls;
// What the stand-in read walk returns, and how often it ran.
extern int g_readWalkResult;
extern int g_readWalkCalls;

class InProcess : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Start-up as the program does it, up to the message loop.
    int Start(const char *commandLine = "");
    // Start-up and the posted enable command: logged on, the cycle running.
    void StartRunning(const char *commandLine = "");
    // Shutdown as the program does it after its loop; the records start afresh.
    void ShutDown();
    // One tick of the check timer, as the platform would deliver it.
    void Tick() { CheckForMail(g_app.mainWindow, WM_TIMER, CHECK_TIMER_ID, GetTickCount()); }
    // A tick that checks the mailbox, whatever the schedule.
    void CheckNow()
    {
        g_check.ticksSinceCheck = g_check.ticksPerCheck;
        Tick();
    }
    // The mail icon shown, as the cycle shows it after a check that found mail.
    void ShowMailIcon()
    {
        SetZuradeIcon(g_app.mainWindow, ICON_MAIL);
        g_check.mailIconShown = TRUE;
    }
    bool MenuGreyed(UINT id);
    bool MenuChecked(UINT id);
    void SetUnread(const std::string &ids) { ScriptDouble("Mailbox", "Unread", ids); }
};

#endif
