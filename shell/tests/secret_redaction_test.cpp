/*
 * Tests secret redaction at two levels. redact_secrets replaces values of secret-named query
 * parameters, form fields, JSON members and Bearer headers with "[redacted]", leaving similar
 * names and empty values untouched. The second test forks a child whose stdout and stderr go into
 * a pipe. The child installs redaction, writes its own output, starts a shell command and ends
 * with finish_output_redaction. The parent then checks that no secret reached the pipe and that
 * the text around the secrets survived.
 */
#include "secret_redaction.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace norvex {
namespace {

TEST(RedactSecrets, HidesSecretValuesAndKeepsTheRest) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"WebKit's WebSocket failure line",
       "CONSOLE NETWORK ERROR WebSocket connection to 'ws://127.0.0.1:4000/cable?token=eyJ.abc-123_x' failed: x",
       "CONSOLE NETWORK ERROR WebSocket connection to 'ws://127.0.0.1:4000/cable?token=[redacted]' failed: x"},
      {"callback URL", "OAuth callback http://127.0.0.1:5/callback?code=AbC&state=s1 done",
       "OAuth callback http://127.0.0.1:5/callback?code=[redacted]&state=s1 done"},
      {"refused callback keeps its error", "/callback?error=access_denied&state=s",
       "/callback?error=access_denied&state=s"},
      {"form body", "grant_type=refresh_token&refresh_token=r1&client_id=c",
       "grant_type=refresh_token&refresh_token=[redacted]&client_id=c"},
      {"JSON members", R"({"access_token":"a1","refresh_token": "r1","expires_in":7200})",
       R"({"access_token":"[redacted]","refresh_token": "[redacted]","expires_in":7200})"},
      {"stored token set", R"({"accessToken":"a1","refreshToken":"r1","expiresAt":5})",
       R"({"accessToken":"[redacted]","refreshToken":"[redacted]","expiresAt":5})"},
      {"escaped JSON inside a string", R"("{\"accessToken\":\"a1\"}")", R"("{\"accessToken\":\"[redacted]\"}")"},
      {"bearer header", "Authorization: Bearer a1.b2; next", "Authorization: Bearer [redacted] next"},
      {"code verifier", "&code_verifier=v-1&x=1", "&code_verifier=[redacted]&x=1"},
      {"names that only look alike", "?error_code=42&codec=h264&tokens=3 \"codeName\":\"x\"",
       "?error_code=42&codec=h264&tokens=3 \"codeName\":\"x\""},
      {"empty value stays empty", "?token=&a=1", "?token=&a=1"},
      {"plain text", "[init] stored url: http://x history: []", "[init] stored url: http://x history: []"},
  };
  // Names must match exactly: error_code, codec, tokens and codeName are untouched. The Bearer
  // value is replaced up to the following space, so the ';' disappears with it.
  for (const auto& c : cases) EXPECT_EQ(redact_secrets(c.in), c.out) << c.name;
}

TEST(OutputRedaction, CoversTheProcessAndTheProgramsItStarts) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  // The test runs in a child because installing redaction changes the process's own output
  // streams.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    install_output_redaction();
    std::printf("own line ?token=SECRET1 end\n");
    std::fprintf(stderr, "warning {\"refreshToken\":\"SECRET2\"}\n");
    // Flushes the stdio buffers so the child's own lines pass through redaction before the shell
    // command writes.
    std::fflush(nullptr);
    // A child process inherits the redacted streams, as the web processes do.
    int status = std::system("echo \"WebSocket connection to 'ws://h/cable?token=SECRET3' failed\"");
    // No trailing newline: finish_output_redaction must still redact and pass on this partial
    // line.
    std::printf("partial ?code=SECRET4");
    finish_output_redaction();
    ::_exit(status == 0 ? 0 : 1);
  }
  ::close(out[1]);
  std::string seen;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) seen.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const char* secret : {"SECRET1", "SECRET2", "SECRET3", "SECRET4"}) {
    EXPECT_EQ(seen.find(secret), std::string::npos) << secret << " leaked in: " << seen;
  }
  // The text around each secret must survive: "?code=" stays while its value is gone.
  for (const char* kept : {"own line ?token=[redacted] end", "warning", "cable?token=[redacted]", "partial ?code="}) {
    EXPECT_NE(seen.find(kept), std::string::npos) << kept << " missing from: " << seen;
  }
}

}  // namespace
}  // namespace norvex
