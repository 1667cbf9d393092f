// The catalogue file taken away while the customer sits at the main menu. The catalogue is
// read again only by a new order and by a visit to the list of earlier orders that has
// orders to show; such a read ends the run with status 2. What the visits before it did is on
// disk already; the orders file is not written again.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <map>
#include <string>

#include "futtatas.h"

namespace {

const char kUsers[] =
    "anna;alma;anna@pelda.hu;Fo utca 1;06301111111;\n"
    "bela;korte;bela@pelda.hu;Kis utca 2;06302222222;\n";
const char kCatalogue[] = "t;Dob;Hangszer;12000;5;\n";
// Not in the writer's form (a blank after the last ';'), so that a write would show.
const char kOrders[] = "3;anna;1;h; \nDob;1;\n";

const char kMenuPrompt[] = "Valasztas (1/2/0): ";
const char kMissingCatalogue[] = "Valasztas (1/2/0): Hianyzik a tetelek.dat!\n";
const char kMenuAgain[] =
    "Valasztas (1/2/0): \n=== Menu ===\n1. Uj rendeles\n2. Korabbi rendelesek\n0. Kilepes\n"
    "Valasztas (1/2/0): ";

// One way through the main menu with the catalogue file removed on the way.
struct Eset {
  const char* _name;
  const char* _before_removal;  // login and whatever comes before the removal
  int _menu_prompts;            // the main menu prompt to remove the file at (1: the first)
  const char* _after_removal;
  int _status;
  const char* _output_end;
  const char* _orders_after;
};

const Eset kEsetek[] = {
    {"new order", "b\nanna\nalma\n", 1, "1\n", 2, kMissingCatalogue, kOrders},
    {"new order after one was submitted", "b\nanna\nalma\n1\n4\n", 2, "1\n", 2, kMissingCatalogue,
     "3;anna;1;h;\nDob;1;\n4;anna;0;h;\n"},
    {"list of the customer's orders", "b\nanna\nalma\n", 1, "2\n", 2, kMissingCatalogue, kOrders},
    // Nothing to list: the catalogue is not read, so the run goes on.
    {"list without orders", "b\nbela\nkorte\n", 1, "2\n0\n", 0, kMenuAgain,
     "3;anna;1;h;\nDob;1;\n"},
};

TEST(CatalogueRemovedTest, EndsTheRunAtTheNextRead) {
  for (const Eset& eset : kEsetek) {
    SCOPED_TRACE(eset._name);
    Munkakonyvtar dir;
    dir.Write("felhasznalok.dat", kUsers);
    dir.Write("tetelek.dat", kCatalogue);
    dir.Write("rendelesek.dat", kOrders);

    FutoProgram program = FutoProgram::WithPipes({dir.Path()});
    program.Send(eset._before_removal);
    for (int i = 0; i < eset._menu_prompts; ++i) ASSERT_TRUE(program.WaitFor(kMenuPrompt));
    std::filesystem::remove(dir / "tetelek.dat");
    program.Send(eset._after_removal);
    Eredmeny eredmeny = program.Finish();

    ASSERT_TRUE(WIFEXITED(eredmeny._wait_status)) << DescribeWaitStatus(eredmeny._wait_status);
    EXPECT_EQ(WEXITSTATUS(eredmeny._wait_status), eset._status);
    EXPECT_TRUE(eredmeny._stdout.ends_with(eset._output_end)) << eredmeny._stdout;
    EXPECT_EQ(eredmeny._stderr, "");
    std::map<std::string, std::string> files = dir.Files();
    EXPECT_EQ(files["rendelesek.dat"], eset._orders_after);
    EXPECT_EQ(files.count("tetelek.dat"), 0u);
  }
}

}  // namespace

namespace {

// Taken away while a visit to the list waits for its index: the end of the visit writes the
// catalogue the run holds, as every such visit does, so the next visit finds it again.
TEST(CatalogueRemovedTest, DuringAVisitIsWrittenAgainAtItsEnd) {
  Munkakonyvtar dir;
  dir.Write("felhasznalok.dat", kUsers);
  dir.Write("tetelek.dat", kCatalogue);
  dir.Write("rendelesek.dat", kOrders);

  FutoProgram program = FutoProgram::WithPipes({dir.Path()});
  program.Send("b\nanna\nalma\n2\n");
  ASSERT_TRUE(program.WaitFor("Valasszon rendeles indexet (irjon 0-t visszavonashoz): "));
  std::filesystem::remove(dir / "tetelek.dat");
  program.Send("0\n1\n0\n0\n");
  Eredmeny eredmeny = program.Finish();

  EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), "exited with 0") << eredmeny._stderr;
  EXPECT_EQ(dir.Files()["tetelek.dat"], kCatalogue);
}

}  // namespace
