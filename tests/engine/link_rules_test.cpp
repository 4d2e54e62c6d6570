#include "engine/link_rules.h"
#include "engine/module_names.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/synth_module.h"
#include "tests/support/log_capture.h"

namespace {
// Output <- c <- b <- a in the root patch, and a score's note copy of c.
struct Chain {
    Chain() : root(editor.RootPatch()) {
        out = root->At(0);
        a = root->AddModule(kMix);
        b = root->AddModule(kMix);
        c = root->AddModule(kMix);
        b->AddLink(a, 0);
        c->AddLink(b, 0);
        out->AddLink(c, 0);
    }
    PatchSession editor{nullptr};
    Patch* root;
    SynthModule *out, *a, *b, *c;
};
}  // namespace

TEST(LinkRules, RefusalsNameTheirReason) {
    Chain g;
    SynthModule* loose = g.root->AddModule(kOsc);
    struct Case {
        const char* name;
        SynthModule* destination;
        SynthModule* source;
        const char* reason;  // none: allowed
        bool closesCycle;
    } cases[] = {
        {"a new branch", g.a, loose, nullptr, false},
        {"the same source twice", g.c, g.b, nullptr, false},
        {"forward over a step", g.c, g.a, nullptr, false},
        {"itself", g.b, g.b, "a module cannot take its own output", true},
        {"back to the start", g.a, g.c, "it would close a cycle", true},
        {"back one step", g.a, g.b, "it would close a cycle", true},
        {"the root Output module", loose, g.out, "the Output module cannot feed another module", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* reason = LinkRefusal(c.destination, c.source);
        if (!c.reason)
            EXPECT_EQ(reason, nullptr) << reason;
        else
            EXPECT_STREQ(reason, c.reason);
        EXPECT_EQ(WouldCloseCycle(c.destination, c.source), c.closesCycle);
    }
}

TEST(LinkRules, AnOutputModuleOutsideTheRootMayFeedOthers) {
    // A note's copy or a sub-patch is started by a module of another patch,
    // so its Output module never becomes a caller of its own callers.
    Chain g;
    Patch* copy = g.root->CloneForNote(g.c);
    SynthModule* out = copy->AddModule(kOut);
    EXPECT_EQ(LinkRefusal(copy->At(0), out), nullptr);
    delete copy;
}

TEST(LinkRules, SourcesAreCollectedOnceEach) {
    Chain g;
    g.c->AddLink(g.a, 0);  // a second path from a to c
    std::vector<const SynthModule*> sources;
    CollectSources(g.out, &sources);
    ASSERT_EQ(sources.size(), 4u);
    EXPECT_EQ(sources[0], g.out);
    EXPECT_TRUE(DrawsOn(g.out, g.a));
    EXPECT_FALSE(DrawsOn(g.a, g.out));
}

TEST(LinkRules, DroppingKeepsTheEarlierLinks) {
    // The graph is rebuilt link by link in list order: a's new link from c
    // comes before c's link from b, so the latter is the one that closes the
    // cycle.
    Chain g;
    g.a->AddLink(g.c, 0);
    g.a->AddLink(g.out, 0);
    LogCapture log;
    EXPECT_EQ(DropRefusedLinks(g.root), 2);
    ASSERT_EQ(g.a->linkCount, 1);
    EXPECT_EQ(g.a->links[0].source, g.c);
    EXPECT_EQ(g.c->linkCount, 0);
    EXPECT_TRUE(log.Contains(std::string("Link from ") + ShownModuleName(g.b) + " into " + ShownModuleName(g.c) +
                             " dropped: it would close a cycle\n"))
        << log.Text();
    EXPECT_TRUE(log.Contains(std::string("Link from ") + ShownModuleName(g.out) + " into " + ShownModuleName(g.a) +
                             " dropped: the Output module cannot feed another module\n"))
        << log.Text();
}
