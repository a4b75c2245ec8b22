#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "play/ebur128_api.h"
#include "play/fluid_api.h"
#include "play/shared_library.h"
#include "play/sndfile_api.h"

namespace {

const std::string kMissing = "libtarrow-missing.so.0";

// Whatever the library, a failure names it, its soname and the package to
// install, then the loader's reason; nothing half-loaded is left behind.
TEST(LibraryLoadingTest, MissingLibrariesNameThePackageToInstall) {
  {
    FluidApi fluid;
    Message failure;
    EXPECT_FALSE(LoadFluidApi(kMissing, fluid, failure));
    EXPECT_EQ(failure.text.rfind("Cannot load FluidSynth (" + kMissing + ")!\r\nInstall the Debian package " +
                                     TARROW_FLUIDSYNTH_PACKAGE + ".\r\n",
                                 0),
              0u)
        << failure.text;
    EXPECT_NE(failure.text.find(kMissing + ": cannot open shared object file"), std::string::npos) << failure.text;
    EXPECT_EQ(failure.icon, Icon::Error);
    EXPECT_EQ(fluid.new_fluid_synth, nullptr);
  }
  {
    SndfileApi sndfile;
    Message failure;
    EXPECT_FALSE(LoadSndfileApi(kMissing, sndfile, failure));
    EXPECT_EQ(failure.text.rfind("Cannot load libsndfile (" + kMissing + ")!\r\nInstall the Debian package " +
                                     TARROW_SNDFILE_PACKAGE + ".\r\n",
                                 0),
              0u)
        << failure.text;
    EXPECT_EQ(sndfile.sf_open_virtual, nullptr);
  }
  {
    Ebur128Api ebur128;
    Message failure;
    EXPECT_FALSE(LoadEbur128Api(kMissing, ebur128, failure));
    EXPECT_EQ(failure.text.rfind("Cannot load libebur128 (" + kMissing + ")!\r\nInstall the Debian package " +
                                     TARROW_EBUR128_PACKAGE + ".\r\n",
                                 0),
              0u)
        << failure.text;
    EXPECT_EQ(ebur128.ebur128_init, nullptr);
  }
}

// A library of another version that lacks one of the functions is refused as a
// whole, the function named; the optional ones may be missing.
TEST(LibraryLoadingTest, EveryFunctionMustBeThere) {
  const char* const present[] = {"sf_close"};
  const char* const unknown[] = {"tarrow_no_such_function"};
  const char* const absent[] = {"sf_close", "tarrow_no_such_function"};
  void* one[1] = {};
  void* two[2] = {};
  Message failure;
  EXPECT_TRUE(LoadSharedLibrary({"libsndfile", kSndfileSoname, "libsndfile1", present, unknown}, two, failure));
  EXPECT_NE(two[0], nullptr);
  EXPECT_EQ(two[1], nullptr);
  EXPECT_TRUE(LoadSharedLibrary({"libsndfile", kSndfileSoname, "libsndfile1", present}, one, failure));
  EXPECT_FALSE(LoadSharedLibrary({"libsndfile", kSndfileSoname, "libsndfile1", absent}, two, failure));
  EXPECT_EQ(two[0], nullptr);
  EXPECT_EQ(failure.text.rfind("Cannot load libsndfile (" + std::string(kSndfileSoname) +
                                   ")!\r\nInstall the Debian package libsndfile1.\r\n",
                               0),
            0u);
  EXPECT_NE(failure.text.find("tarrow_no_such_function"), std::string::npos) << failure.text;
  // A wrong count of places for the functions is refused, not overrun.
  EXPECT_FALSE(LoadSharedLibrary({"libsndfile", kSndfileSoname, "libsndfile1", absent}, one, failure));
}

// The build's libraries load once, whichever thread asks first, and every
// caller gets the same table.
TEST(LibraryLoadingTest, TheBuildsLibrariesLoadOnceForAllThreads) {
  std::vector<const FluidApi*> fluids(8);
  std::vector<const SndfileApi*> sndfiles(8);
  std::vector<Messages> messages(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < fluids.size(); ++i)
    threads.emplace_back([&, i] {
      fluids[i] = Fluid(messages[i]);
      sndfiles[i] = Sndfile(messages[i]);
    });
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < fluids.size(); ++i) {
    EXPECT_TRUE(messages[i].empty());
    ASSERT_NE(fluids[i], nullptr);
    EXPECT_EQ(fluids[i], fluids[0]);
    EXPECT_EQ(sndfiles[i], sndfiles[0]);
  }
  EXPECT_NE(fluids[0]->fluid_synth_write_float, nullptr);
  EXPECT_NE(sndfiles[0]->sf_writef_float, nullptr);
}

}  // namespace
