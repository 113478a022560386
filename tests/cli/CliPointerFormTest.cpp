// vorlix-search with pointer form rows, given by --set or by a
// configuration file's rows after the twelfth.

#include "tests/cli/CliExample.h"
#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

namespace {

class CliPointerFormTest : public CliTest {};

} // namespace

// The rows are refused as the parameters are read, before the File row is
// opened: a missing file does not get its own message first.
TEST_F(CliPointerFormTest, BadFormValuesAreRefusedBeforeTheFileIsOpened) {
    const struct {
        std::vector<std::string> sets;
        std::string message;
    } cases[] = {
        {{"PtrForm=Splt"},
         "PtrForm must be Table, Split, ImmediatePair, Operand, HiLo or Relative, not \"Splt\"."},
        {{"PtrShift=9"}, "PtrShift must be 0 to 3, not \"9\"."},
        {{"PtrOpcodes=GG"}, "PtrOpcodes must be hexadecimal bytes separated by spaces"},
        {{"PtrForm=HiLo", "PtrSize=2"}, "PtrForm HiLo needs PtrSize 4 (a MIPS address), not 2."},
        {{"PtrForm=Split", "PtrSize=2"}, "PtrForm Split needs a HighBlockOffset row"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--set", "File=missing.bin"};
        for (const std::string& set : c.sets)
            args.insert(args.end(), {"--set", set});
        const TRun run = RunCli(args, dir.Path());
        EXPECT_EQ(run.exitCode, 2) << Join(args) << "\n" << run.err;
        EXPECT_EQ(run.err.rfind("vorlix-search: " + c.message, 0), 0u) << Join(args) << "\n"
                                                                       << run.err;
        EXPECT_EQ(run.out, "") << Join(args);
    }
}
