// What LV2 hosts read of the bundle before they load it: lv2ls lists the
// plugin, lv2info shows its ports and its patch parameter, and the
// parameter is a path (hosts show a file chooser for it).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/plugin/lv2_host.h"
#include "tests/support/run_command.h"

namespace {

// The command's output and exit status, with LV2_PATH at the build tree's
// bundles only.
std::string Shell(const std::string& command) {
    const CommandResult r = RunCommand("LV2_PATH=" ZUN_LV2_PATH " " + command);
    return r.output + "[exit " + std::to_string(r.status) + "]";
}

TEST(Lv2Tools, Lv2lsListsThePlugin) {
    const std::string out = Shell("lv2ls");
    EXPECT_NE(out.find("urn:zun:instrument\n"), std::string::npos) << out << " (lilv-utils installs lv2ls)";
    EXPECT_NE(out.find("[exit 0]"), std::string::npos) << out;
}

TEST(Lv2Tools, Lv2infoShowsThePortsAndTheParameter) {
    const std::string turtle = ::testing::TempDir() + "zun_lv2info.ttl";
    std::remove(turtle.c_str());
    const std::string out = Shell("lv2info urn:zun:instrument");
    ASSERT_NE(out.find("[exit 0]"), std::string::npos) << out;
    for (const char* expected :
         {"Name:              Zun", "Required Features: http://lv2plug.in/ns/ext/urid#map\n",
          "http://lv2plug.in/ns/lv2core#hardRTCapable", "http://lv2plug.in/ns/ext/worker#interface",
          "http://lv2plug.in/ns/ext/state#interface", "Symbol:      midi_in", "Symbol:      notify",
          "Symbol:      out", "http://lv2plug.in/ns/lv2core#AudioPort"})
        EXPECT_NE(out.find(expected), std::string::npos) << "no \"" << expected << "\" in\n" << out;
    // The full description names the parameter.
    ASSERT_NE(Shell("lv2info -p " + turtle + " urn:zun:instrument").find("[exit 0]"), std::string::npos);
    std::stringstream description;
    description << std::ifstream(turtle).rdbuf();
    EXPECT_NE(description.str().find("<http://lv2plug.in/ns/ext/patch#writable> <urn:zun:instrument#patch>"),
              std::string::npos)
        << description.str();
}

TEST(Lv2Tools, ThePatchParameterIsAPath) {
    Lv2World world;
    ASSERT_NE(world.Plugin(), nullptr);
    LilvWorld* w = world.World();
    // The plugin's description, where the parameter is described too.
    LilvNode* name = lilv_plugin_get_name(world.Plugin());
    ASSERT_NE(name, nullptr);
    lilv_node_free(name);
    LilvNode* patch = lilv_new_uri(w, "urn:zun:instrument#patch");
    LilvNode* range = lilv_new_uri(w, "http://www.w3.org/2000/01/rdf-schema#range");
    LilvNode* label = lilv_new_uri(w, "http://www.w3.org/2000/01/rdf-schema#label");
    LilvNode* isA = lilv_new_uri(w, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
    LilvNode* rangeOf = lilv_world_get(w, patch, range, nullptr);
    LilvNode* labelOf = lilv_world_get(w, patch, label, nullptr);
    LilvNode* kind = lilv_world_get(w, patch, isA, nullptr);
    ASSERT_NE(rangeOf, nullptr);
    EXPECT_STREQ(lilv_node_as_uri(rangeOf), "http://lv2plug.in/ns/ext/atom#Path");
    ASSERT_NE(labelOf, nullptr);
    EXPECT_STREQ(lilv_node_as_string(labelOf), "Patch");
    ASSERT_NE(kind, nullptr);
    EXPECT_STREQ(lilv_node_as_uri(kind), "http://lv2plug.in/ns/lv2core#Parameter");
    for (LilvNode* n : {patch, range, label, isA, rangeOf, labelOf, kind}) lilv_node_free(n);
}

}  // namespace
