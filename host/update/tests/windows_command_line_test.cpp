#include "update/windows_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyhold::update {
namespace {

// How CommandLineToArgvW splits a command line that does not start with the
// program name (the documented rules the quoting must round-trip): 2n
// backslashes and a quote give n backslashes and open or close a quoted part,
// 2n+1 give n and a literal quote, backslashes before anything else stay.
std::vector<std::string> split_like_windows(const std::string& line) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) return arguments;
    std::string argument;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        argument.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          argument += '"';
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        argument.append(backslashes, '\\');
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')))
          argument += line[i++];
      }
    }
    arguments.push_back(argument);
  }
}

// How msiexec reads its own parameters: spaces split outside double quotes,
// "" inside quotes is a literal quote, backslashes are plain characters.
std::vector<std::string> split_like_msiexec(const std::string& line) {
  std::vector<std::string> arguments;
  std::string argument;
  bool quoted = false;
  bool any = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        argument += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) arguments.push_back(argument);
      argument.clear();
      any = false;
    } else {
      argument += c;
      any = true;
    }
  }
  if (any) arguments.push_back(argument);
  return arguments;
}

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
  struct Case {
    std::string argument;
    std::string quoted;
  };
  const Case cases[] = {
      {"--automation", "--automation"},
      {R"(C:\Program Files\BRASK\app.exe)", R"("C:\Program Files\BRASK\app.exe")"},
      {R"(C:\path\)", R"(C:\path\)"},           // no quotes needed: backslashes stay as they are
      {R"(C:\my path\)", R"("C:\my path\\")"},  // doubled before the closing quote
      {"", R"("")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(a\\"b)", R"("a\\\\\"b")"},
      {"tab\there", "\"tab\there\""},
      {"line\nfeed", "\"line\nfeed\""},
      {"ünïcode", "ünïcode"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote_windows_argument(c.argument), c.quoted) << c.argument;
    EXPECT_EQ(split_like_windows(quote_windows_argument(c.argument)),
              std::vector<std::string>{c.argument})
        << c.argument;
  }
}

TEST(WindowsCommandLine, JoinedArgumentsSplitBackTheSame) {
  const std::vector<std::string> arguments = {
      "--profile", R"(C:\Users\Ana María\data\)", "", R"(x"y)", R"(\\server\share)", "a b\\\\"};
  EXPECT_EQ(split_like_windows(join_windows_command_line(arguments)), arguments);
  EXPECT_EQ(join_windows_command_line({}), "");
}

TEST(WindowsCommandLine, SetupProgramGetsModeUpdateAndTheProgramsArguments) {
  const std::vector<std::string> own = {"--flag", "two words"};
  EXPECT_EQ(setup_program_arguments(InstallMode::passive, own),
            (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS", "--flag", "two words"}));
  EXPECT_EQ(setup_program_arguments(InstallMode::quiet, {}),
            (std::vector<std::string>{"/S", "/R", "/UPDATE", "/ARGS"}));
  EXPECT_EQ(setup_program_arguments(InstallMode::basic_ui, {"x"}),
            (std::vector<std::string>{"/UPDATE", "/ARGS", "x"}));
  EXPECT_EQ(join_windows_command_line(setup_program_arguments(InstallMode::passive, own)),
            R"(/P /R /UPDATE /ARGS --flag "two words")");
}

TEST(WindowsCommandLine, MsiexecGetsThePackageModeAndLaunchArguments) {
  const std::string temp = R"(C:\Users\Ana\AppData\Local\Temp\tallyhold-update-1\app.msi)";
  EXPECT_EQ(msiexec_parameters(temp, InstallMode::passive, {}),
            "/i " + temp + R"( /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")");
  EXPECT_EQ(
      msiexec_parameters(R"(C:\Temp dir\app.msi)", InstallMode::quiet, {"--flag"}),
      R"(/i "C:\Temp dir\app.msi" /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--flag")");
  // The program's arguments form one command line inside the property, its
  // quotes doubled; msiexec undoes the doubling, the program the quoting.
  const std::vector<std::string> own = {"--name", R"(Ana "Ace" María)", "plain"};
  const auto parameters = msiexec_parameters(temp, InstallMode::basic_ui, own);
  EXPECT_EQ(
      parameters,
      "/i " + temp +
          R"( /qb+ /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--name ""Ana \""Ace\"" María"" plain")");
  const auto split = split_like_msiexec(parameters);
  ASSERT_EQ(split.size(), 6u);
  EXPECT_EQ(split[1], temp);
  EXPECT_EQ(split[5], "LAUNCHAPPARGS=" + join_windows_command_line(own));
  EXPECT_EQ(
      split_like_msiexec(msiexec_parameters(R"(C:\Temp dirpp.msi)", InstallMode::quiet, {}))[1],
      R"(C:\Temp dirpp.msi)");
  EXPECT_EQ(split_like_windows(split[5].substr(std::string("LAUNCHAPPARGS=").size())), own);
}

}  // namespace
}  // namespace tallyhold::update
