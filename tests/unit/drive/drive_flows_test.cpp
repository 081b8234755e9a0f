// The drive button's flows over a scripted Windows: the mapping loop, labels, Explorer, cleanup.
#include "drive/drive_flows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_platform.h"

namespace vexmoor {
namespace {

using testing::FakePlatform;

// Nothing listens on port 1: the probe is undecided and the flow goes on, as it should.
constexpr const char* STORAGE = "https://127.0.0.1:1";
// STORAGE as a Windows network path: https becomes @SSL, port 1 becomes @1, and the dav folder is
// added. Tests expect it as the mapped name and also place it in listings as an earlier mapping.
constexpr const char* REMOTE = "\\\\127.0.0.1@SSL@1\\dav";

// Stands in for the window: it keeps what the flow asks and shows, and gives each question the
// same preset answer.
class RecordingHost : public DriveFlowHost {
  public:
    std::vector<std::string> questions;
    std::vector<std::string> steps;
    bool answer = false;
    bool ask_yes_no(const std::string& text) override {
        questions.push_back(text);
        return answer;
    }
    void show_step(const std::string& text) override { steps.push_back(text); }
};

// Builds the text of a `net use` listing with one row per drive. {"Y", "\\nas\share"} becomes a
// row with status OK, "Y:" and the share. The heading and closing lines are included, so the
// reader under test has to pick out the rows itself.
std::string net_use_listing(const std::vector<std::pair<std::string, std::string>>& drives) {
    std::string text =
        "New connections will be remembered.\r\n\r\nStatus       Local     Remote       "
        "Network\r\n-------------------------------------------------------------\r\n";
    for (const auto& [letter, remote] : drives)
        text += "OK           " + letter + ":        " + remote + "  Web Client Network\r\n";
    return text + "The command completed successfully.\r\n";
}

// A PC with C: and D:, a NAS share on Y:, the WebClient service running, and drives that list.
struct ScriptedWindows {
    FakePlatform fake;
    // The listing is made from this vector, but a change here reaches the fake only through
    // list_drives().
    std::vector<std::pair<std::string, std::string>> drives{{"Y", "\\\\nas\\share"}};
    double now = 100.0;
    int pauses = 0;

    // The mapping hook keeps a pointer to this object, so it must stay where it was built and must
    // not be copied or moved.
    ScriptedWindows() {
        fake.existing_drive_roots = {"C", "D", "Y"};
        fake.script_command("cmd /c subst", 0, "");
        fake.script_command("sc query WebClient", 0, "STATE : 4 RUNNING");
        list_drives();
        // After a mapping the new letter appears both as a drive root and in `net use`, so that a
        // flow reading the drives again finds what it has just made.
        fake.on_mapped = [this](const FakePlatform::DriveMapping& mapping) {
            fake.existing_drive_roots.insert(mapping.letter);
            drives.emplace_back(mapping.letter, mapping.remote_name);
            list_drives();
        };
        // Listing any drive works at first; a test that needs a drive which never becomes ready
        // scripts these commands again.
        for (char c = 'A'; c <= 'Z'; ++c) {
            fake.script_command(std::string("cmd /c dir ") + c + ":\\", 0, "listing");
        }
    }
    void list_drives() { fake.script_command("net use", 0, net_use_listing(drives)); }

    // The clock and sleep functions point back into this object, so it has to outlive the drive
    // returned here.
    StorageDrive drive() {
        StorageDriveContext context;
        context.storage_url = STORAGE;
        context.monotonic_seconds = [this] { return now; };  // the cache never ages by itself
        // Pauses are counted instead of waited for, which keeps the retry tests fast.
        context.sleep = [this](std::chrono::milliseconds) { ++pauses; };
        // The cleanup test depends on this folder: a subst drive counts as a legacy one when it
        // points to "Vexmoor Drive" below it.
        context.profile_folder = [] { return std::string("C:\\Users\\ann"); };
        context.working_folder = [] { return std::string("C:\\Windows"); };
        context.probe_connect = std::chrono::seconds(2);
        context.probe_read = std::chrono::seconds(2);
        return StorageDrive(context);
    }
    // Only whole command lines match, not parts of them.
    int count(const std::string& line) const {
        const auto lines = fake.command_lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
};

// The window gave up on the flow while `net use` hung; the call then made the mapping after all.
TEST(MapDrive, AFlowGivenUpOnRemovesTheMappingItStillMakesAndStartsNothingMore) {
    ScriptedWindows windows;
    // Declared after the fake, so the override ends before the fake is destroyed.
    ScopedPlatformOverride use(windows.fake);
    StorageDrive drive = windows.drive();
    struct GivenUpHost : RecordingHost {
        bool given_up = false;
        [[nodiscard]] bool abandoned() const override { return given_up; }
    } host;
    // The fixture's own hook is kept and called first; without it the new letter would be missing
    // from the roots and the listing.
    const auto record_mapping = windows.fake.on_mapped;
    windows.fake.on_mapped = [&](const FakePlatform::DriveMapping& mapping) {
        record_mapping(mapping);
        // Set inside the mapping call, so the flow learns that it was abandoned only once the
        // mapping already exists.
        host.given_up = true;
    };
    const DriveFlowResult result = map_drive_steps(drive, "ann", "pw", host);
    EXPECT_EQ(result.box, DriveBox::error);
    ASSERT_EQ(windows.fake.mapped_drives.size(), 1u);  // no other letter was tried
    EXPECT_EQ(windows.fake.cancelled_drives, std::vector<std::string>{"A"});
    EXPECT_TRUE(windows.fake.explorer_paths.empty());
    EXPECT_TRUE(windows.fake.registry_strings.empty());  // no label for a drive that is gone
    // The check that the drive can be listed is skipped too, as the mapping is about to go.
    EXPECT_EQ(windows.count("cmd /c dir A:\\"), 0);

    // Given up before the letters: nothing is mapped at all.
    ScriptedWindows again;
    ScopedPlatformOverride use_again(again.fake);
    StorageDrive other = again.drive();
    GivenUpHost early;
    // Abandoned from the start: the flow must notice this before it tries the first letter.
    early.given_up = true;
    EXPECT_EQ(map_drive_steps(other, "ann", "pw", early).box, DriveBox::error);
    EXPECT_TRUE(again.fake.mapped_drives.empty());
}

// C, D and Y are taken, so A is the first free letter, and the texts, the label and the Explorer
// path all have to name it.
TEST(MapDrive, SuccessLabelsOpensAndShowsTheNewLetter) {
    ScriptedWindows windows;
    ScopedPlatformOverride use(windows.fake);
    StorageDrive drive = windows.drive();
    RecordingHost host;
    // The password looks like switches; it must reach the system only through the mapping call.
    const DriveFlowResult result = map_drive_steps(drive, "ann", "/delete *", host);

    EXPECT_EQ(result.box, DriveBox::information);
    EXPECT_EQ(result.box_text,
              "Mounted A:\\ as Vexmoor Drive.\nOpened Vexmoor Drive in File Explorer.");
    EXPECT_EQ(result.status, "Mounted A:\\ to Vexmoor Storage");
    // The cached inventory (with Y: in it) was fresh, but the mapping changed it: the button
    // reads the new letter at once.
    EXPECT_EQ(result.button_letter, std::optional<std::string>("A"));
    ASSERT_EQ(windows.fake.mapped_drives.size(), 1u);
    EXPECT_EQ(windows.fake.mapped_drives[0].letter, "A");
    EXPECT_EQ(windows.fake.mapped_drives[0].remote_name, REMOTE);
    EXPECT_EQ(windows.fake.mapped_drives[0].user_name, "ann");
    // Neither the password nor a `net use A:` may appear in a command: arguments can be read by
    // other processes, and a password such as this one could be taken for switches.
    for (const std::string& line : windows.fake.command_lines()) {
        EXPECT_EQ(line.find("/delete *"), std::string::npos) << line;
        EXPECT_EQ(line.find("net use A:"), std::string::npos) << line;
    }
    EXPECT_EQ(windows.fake.explorer_paths, std::vector<std::string>{"A:\\"});
    const std::string explorer = "software\\microsoft\\windows\\currentversion\\explorer\\";
    // The fake's entries are looked up here by lower-case key names. at() throws when a label was
    // not written, which fails the test.
    const auto& labels = windows.fake.registry_strings;
    EXPECT_EQ(labels.at({RegistryRoot::current_user, explorer + "driveicons\\a\\defaultlabel", ""}),
              "Vexmoor");
    EXPECT_EQ(labels.at({RegistryRoot::current_user, explorer + "mountpoints2\\##127.0.0.1@ssl#dav",
                         "_labelfromreg"}),
              "Vexmoor");
    EXPECT_EQ(
        labels.at({RegistryRoot::current_user,
                   explorer + "mountpoints2\\##127.0.0.1@ssl#davwwwroot#dav", "_labelfromreg"}),
        "Vexmoor");
    EXPECT_TRUE(host.questions.empty());
    EXPECT_FALSE(host.steps.empty());
}

// Each mapping call fails with a text naming its letter, which shows whose error reaches the user.
TEST(MapDrive, EveryLetterFailsOnlyTheLastTextIsShown) {
    ScriptedWindows windows;
    for (char c = 'A'; c <= 'Z'; ++c)
        windows.fake.map_errors[std::string(1, c)] = std::string("error on ") + c;
    ScopedPlatformOverride use(windows.fake);
    StorageDrive drive = windows.drive();
    RecordingHost host;
    const DriveFlowResult result = map_drive_steps(drive, "ann", "pw", host);

    EXPECT_EQ(result.box, DriveBox::error);
    EXPECT_EQ(result.box_text, "Could not mount Vexmoor Drive:\nerror on Z");
    // The button gets a value even though nothing was mounted. An unset optional would mean that
    // it stays as it was, as when WebClient is missing.
    EXPECT_EQ(result.button_letter, std::optional<std::string>(""));
    // A, B, E ... X, Z: each tried once and removed again.
    EXPECT_EQ(windows.fake.mapped_drives.size(), 23u);
    // 26 letters less C, D and Y make 23. Even a mapping call that reported an error is followed
    // by a removal.
    EXPECT_EQ(windows.fake.cancelled_drives.size(), 23u);
    EXPECT_EQ(windows.fake.cancelled_drives.front(), "A");
    EXPECT_EQ(windows.fake.cancelled_drives.back(), "Z");
    EXPECT_TRUE(windows.fake.explorer_paths.empty());
}

// The mapping calls themselves succeed here; only the `dir` check fails. Each letter therefore has
// to be given back before the next is tried, and the message names the last one, Z.
TEST(MapDrive, DriveThatNeverListsIsRemovedAgain) {
    ScriptedWindows windows;
    for (char c = 'A'; c <= 'Z'; ++c)
        windows.fake.script_command(std::string("cmd /c dir ") + c + ":\\", 1, "", "not ready");
    ScopedPlatformOverride use(windows.fake);
    StorageDrive drive = windows.drive();
    RecordingHost host;
    const DriveFlowResult result = map_drive_steps(drive, "ann", "pw", host);

    EXPECT_EQ(result.box_text,
              "Could not mount Vexmoor Drive:\nWindows did not expose the Z: Vexmoor Storage drive "
              "mapping.");
    EXPECT_EQ(windows.count("cmd /c dir A:\\"), 5);  // five tries
    // There is no pause after the fifth try, so each letter has 4 and the 23 letters have 92.
    EXPECT_EQ(windows.pauses, 4 * 23);               // 0.4 s between tries
    EXPECT_EQ(windows.fake.cancelled_drives.size(), 23u);
}

// Windows keeps the drive mappings of an elevated process apart from those of the normal desktop,
// so Explorer might not see the new drive. The EnableLinkedConnections policy value joins the two,
// and then the flow opens Explorer as usual.
TEST(MapDrive, ElevatedWithoutLinkedConnectionsWarnsInsteadOfOpeningExplorer) {
    ScriptedWindows windows;
    windows.fake.admin = true;
    ScopedPlatformOverride use(windows.fake);
    StorageDrive drive = windows.drive();
    RecordingHost host;
    const DriveFlowResult result = map_drive_steps(drive, "ann", "pw", host);
    EXPECT_EQ(result.box, DriveBox::warning);
    EXPECT_NE(result.box_text.find("but this app is running as Administrator"), std::string::npos);
    EXPECT_TRUE(windows.fake.explorer_paths.empty());

    // With linked connections on, Explorer opens.
    ScriptedWindows linked;
    linked.fake.admin = true;
    linked.fake.registry_dwords[{RegistryRoot::local_machine,
                                 "software\\microsoft\\windows\\currentversion\\policies\\system",
                                 "enablelinkedconnections"}] = 1;
    ScopedPlatformOverride use_linked(linked.fake);
    StorageDrive linked_drive = linked.drive();
    EXPECT_EQ(map_drive_steps(linked_drive, "ann", "pw", host).box, DriveBox::information);
    EXPECT_EQ(linked.fake.explorer_paths, std::vector<std::string>{"A:\\"});
}

TEST(MapDrive, CleansUpLegacySubstAndEarlierMappingsFirst) {
    ScriptedWindows windows;
    // K: leads to the profile's "Vexmoor Drive" folder in spite of other case, forward slashes and
    // a closing slash, so it has to go. L: leads to another folder and must be left alone.
    windows.fake.script_command("cmd /c subst", 0,
                                "K:\\: => c:/users/ANN/vexmoor drive/\r\n"
                                "L:\\: => C:\\Users\\ann\\Other\r\n");
    windows.fake.script_command("cmd /c subst K: /d", 0, "");
    // M is added before E, so the listing is not in letter order. The lowest letter has to be
    // worked out and can't be taken from the first row.
    windows.drives.emplace_back("M", REMOTE);
    // The DavWWWRoot spelling names the same storage, so this drive counts as an earlier mapping
    // as well.
    windows.drives.emplace_back("E", "\\\\127.0.0.1@SSL@1\\DavWWWRoot\\dav");
    windows.fake.existing_drive_roots.insert({"E", "M"});
    // The drives were changed by hand, so the listing has to be scripted again before the flow
    // reads it.
    windows.list_drives();
    ScopedPlatformOverride use(windows.fake);
    StorageDrive drive = windows.drive();
    EXPECT_EQ(drive.current_webdav_drive_letter(), "E");  // the lowest letter counts

    RecordingHost host;
    map_drive_steps(drive, "ann", "pw", host);
    EXPECT_EQ(windows.count("cmd /c subst K: /d"), 1);
    EXPECT_EQ(windows.count("cmd /c subst L: /d"), 0);
    // A fatal check, because begin() + 2 below would run past the end of a shorter list.
    ASSERT_GE(windows.fake.cancelled_drives.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(windows.fake.cancelled_drives.begin(),
                                       windows.fake.cancelled_drives.begin() + 2),
              (std::vector<std::string>{"E", "M"}));
}

// Each block has its own scripted Windows, so no script or mapping carries over from one case to
// the next.
TEST(MapDrive, EarlyStops) {
    {
        ScriptedWindows windows;
        // Replaces the running service from the fixture. The flow has to stop before it maps
        // anything.
        windows.fake.script_command("sc query WebClient", 1060, "does not exist");
        ScopedPlatformOverride use(windows.fake);
        StorageDrive drive = windows.drive();
        RecordingHost host;
        const DriveFlowResult result = map_drive_steps(drive, "ann", "pw", host);
        EXPECT_EQ(result.box, DriveBox::error);
        // rfind with position 0 finds the text only at the very start, so this compares the
        // beginning and leaves the rest of the message open.
        EXPECT_EQ(result.box_text.rfind("Windows is not ready to mount WebDAV drives", 0), 0u);
        EXPECT_FALSE(result.button_letter.has_value());  // the button stays as it was
        EXPECT_TRUE(windows.fake.mapped_drives.empty());
    }
    {
        ScriptedWindows windows;
        windows.fake.existing_drive_roots.clear();
        // All 26 letters are in use, so there is nothing to try and no mapping error to show.
        for (char c = 'A'; c <= 'Z'; ++c)
            windows.fake.existing_drive_roots.insert(std::string(1, c));
        ScopedPlatformOverride use(windows.fake);
        StorageDrive drive = windows.drive();
        RecordingHost host;
        const DriveFlowResult result = map_drive_steps(drive, "ann", "pw", host);
        EXPECT_EQ(result.box_text, "No available Windows drive letter was found.");
        EXPECT_EQ(result.button_letter, std::optional<std::string>(""));
    }
    {
        ScriptedWindows windows;
        windows.fake.console_scripts.erase("cmd /c subst");  // cmd cannot be started
        ScopedPlatformOverride use(windows.fake);
        StorageDrive drive = windows.drive();
        RecordingHost host;
        const DriveFlowResult result = map_drive_steps(drive, "ann", "pw", host);
        EXPECT_EQ(result.box_text.rfind("Could not mount Vexmoor Drive:\n", 0), 0u);
        EXPECT_TRUE(result.button_letter.has_value());
    }
}

// The call blocks for 1.5 s against a limit of 0.2 s. Returning within 1.2 s proves that the
// caller did not wait for it, with room for a slow machine.
TEST(MapDrive, MappingCallThatHangsEndsAtItsTimeOut) {
    ScriptedWindows windows;
    windows.fake.on_mapped = [](const FakePlatform::DriveMapping&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    };
    ScopedPlatformOverride use(windows.fake);
    // Built by hand because the fixture's context does not set the mapping time-out.
    StorageDriveContext context;
    context.storage_url = STORAGE;
    context.mapping_timeout_seconds = 0.2;
    StorageDrive drive(context);
    const auto began = std::chrono::steady_clock::now();
    try {
        drive.create_webdav_mapping("a", drive.webdav_mount_url(), "ann", "pw");
        FAIL() << "no time-out";
    } catch (const DriveMappingError& error) {
        // The letter was given as "a" but is shown as "A:".
        EXPECT_STREQ(error.what(), "Timed out while mapping A: to Vexmoor Storage.");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1200));
    // The left-behind call finishes on its own thread before the fake goes away.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
}

// The letter may come in lower case: "e" is shown as E:\. When Explorer fails, the status stays
// empty and the box adds the system's own text after a blank line.
TEST(OpenDrive, SaysSoOnlyWhenExplorerStarted) {
    FakePlatform fake;
    ScopedPlatformOverride use(fake);
    DriveFlowResult result = open_mounted_drive_steps("e");
    EXPECT_EQ(result.status, "Opened E:\\ Vexmoor Drive");
    EXPECT_EQ(result.box, DriveBox::none);

    fake.explorer_error = "The system cannot find the file specified.";
    result = open_mounted_drive_steps("E");
    EXPECT_TRUE(result.status.empty());
    EXPECT_EQ(result.box, DriveBox::warning);
    EXPECT_EQ(result.box_text,
              "Vexmoor Drive is mounted at E:\\, but Windows Explorer could not be opened.\n\nThe "
              "system cannot find the file specified.");

    // explorer_error is still set, yet the text is about the platform: that check comes before any
    // attempt to start Explorer.
    fake.windows = false;
    EXPECT_EQ(open_mounted_drive_steps("E").box_text,
              "Opening Vexmoor Drive is only available on Windows.");
    // A default context is enough, since the flow ends with its message before it needs a storage
    // address.
    StorageDrive drive{StorageDriveContext{}};
    RecordingHost host;
    EXPECT_EQ(map_drive_steps(drive, "ann", "pw", host).box_text,
              "Drive mapping is only available on Windows.");
}

}  // namespace
}  // namespace vexmoor
