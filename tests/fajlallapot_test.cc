// What a run knows of a data file as it reads and writes it and other runs replace it.

#include "fajlallapot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "ideiglenes_mappa.h"

namespace {

// A relative name, so the std::filesystem calls below resolve it against the working directory;
// each test constructs its IdeiglenesMappa before using it.
constexpr const char* kFile = "adat.dat";

TEST(FajlAllapot, KnowsTheTextOnlyWhileTheFileIsTheOneItRead) {
  IdeiglenesMappa dir;
  IdeiglenesMappa::Replace(kFile, "elso\n");
  FajlAllapot allapot;
  ASSERT_TRUE(allapot.Read(kFile));
  EXPECT_FALSE(allapot.WroteLast());
  // Fatal on null, because the next line dereferences the result.
  ASSERT_NE(allapot.Text(), nullptr);
  EXPECT_EQ(allapot.Text()->View(), "elso\n");
  // Compares pointers, not characters: while the file is unchanged, both calls must give the same
  // text object.
  EXPECT_EQ(allapot.CurrentText(kFile), allapot.Text());
  EXPECT_FALSE(allapot.HoldsOwnWrite(kFile));

  IdeiglenesMappa::Replace(kFile, "masik\n");
  EXPECT_FALSE(allapot.Unchanged(kFile));
  EXPECT_TRUE(allapot.Replaced(kFile));
  EXPECT_EQ(allapot.CurrentText(kFile), nullptr);
  EXPECT_EQ(allapot.Text()->View(), "elso\n");  // still what was read

  std::filesystem::remove(kFile);
  // Unchanged and Replaced are not opposites: after the swap to "masik\n" they gave false and
  // true, but with the file gone both are false.
  EXPECT_FALSE(allapot.Unchanged(kFile));
  EXPECT_FALSE(allapot.Replaced(kFile));  // gone is not replaced
  EXPECT_EQ(allapot.CurrentText(kFile), nullptr);
}

TEST(FajlAllapot, AfterItsOwnWriteKeepsNoTextAndHoldsWhatItWrote) {
  IdeiglenesMappa dir;
  IdeiglenesMappa::Replace(kFile, "elso\n");
  FajlAllapot allapot;
  ASSERT_TRUE(allapot.Read(kFile));
  IdeiglenesMappa::Replace(kFile, "sajat\n");  // this run's write
  // Called once the new content is in place; from here Replaced is judged against "sajat\n", no
  // longer against the "elso\n" that was read.
  allapot.Written(kFile);
  EXPECT_TRUE(allapot.WroteLast());
  EXPECT_EQ(allapot.Text(), nullptr);
  EXPECT_EQ(allapot.CurrentText(kFile), nullptr);
  EXPECT_TRUE(allapot.HoldsOwnWrite(kFile));
  EXPECT_FALSE(allapot.Replaced(kFile));

  IdeiglenesMappa::Replace(kFile, "masik\n");
  EXPECT_FALSE(allapot.HoldsOwnWrite(kFile));
  EXPECT_TRUE(allapot.Replaced(kFile));
}

TEST(FajlAllapot, AFailedReadChangesNothingAndSaysWhy) {
  IdeiglenesMappa dir;
  IdeiglenesMappa::Replace(kFile, "elso\n");
  FajlAllapot allapot;
  ASSERT_TRUE(allapot.Read(kFile));
  std::filesystem::remove(kFile);
  int error = 0;
  EXPECT_FALSE(allapot.Read(kFile, &error));
  EXPECT_EQ(error, ENOENT);
  ASSERT_NE(allapot.Text(), nullptr);
  EXPECT_EQ(allapot.Text()->View(), "elso\n");

  // A directory under the same name makes the path exist but fail to read, unlike the ENOENT case
  // above.
  std::filesystem::create_directory(kFile);
  EXPECT_FALSE(allapot.Read(kFile, &error));
  EXPECT_NE(error, ENOENT);  // there is something, it just cannot be read
}

}  // namespace
