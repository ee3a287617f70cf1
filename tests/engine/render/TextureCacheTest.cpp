/*
 * Tests how the texture cache shares, looks up, drops and clears textures. Each test starts with a
 * small PNG in a temporary folder that is on the search path, so it can be loaded by relative
 * name. The cache, the file utilities and the director are shared instances that outlive a test,
 * so whatever a test changes in them has to be put back. The last test drives whole scene changes
 * through the director's main loop to see when cached pictures are let go.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "base/Ref.h"
#include "render/Sprite.h"
#include "base/Director.h"
#include "2d/Transition.h"
#include "2d/Scene.h"
#include "app/FileUtils.h"
#include "render/GLView.h"
#include "render/Image.h"
#include "render/Texture2D.h"
#include "render/TextureCache.h"

using namespace engine;

namespace {

class TextureCacheTest : public rendertest::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        m_dir = rendertest::tempPath("render_cache_res");
        m_saved = FileUtils::getInstance()->getSearchPaths();
        FileUtils::getInstance()->addSearchPath(m_dir, true);
        // Four RGBA pixels, 2 x 2 x 4 = 16 bytes: red, green, blue and white.
        const unsigned char px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        Image image;
        ASSERT_TRUE(image.initWithRawData(px, 2, 2));
        ASSERT_TRUE(FileUtils::getInstance()->createDirectory(m_dir + "/img"));
        ASSERT_TRUE(image.saveToFile(m_dir + "/img/a.png"));
    }
    void TearDown() override {
        // The cache is emptied before the base class tears down, so its textures are dropped ahead
        // of the rendering set-up they were made with.
        TextureCache::getInstance()->removeAllTextures();
        FileUtils::getInstance()->setSearchPaths(m_saved);
        std::filesystem::remove_all(m_dir);
        RenderTest::TearDown();
    }
    std::string m_dir;
    std::vector<std::string> m_saved;
};

TEST_F(TextureCacheTest, FileTexturesAreSharedByName) {
    TextureCache* cache = TextureCache::getInstance();
    Texture2D* a = cache->addImage("img/a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getPixelsWide(), 2);
    EXPECT_EQ(cache->addImage("img/a.png"), a);
    // The same file by its full path is the same texture.
    EXPECT_EQ(cache->addImage(m_dir + "/img/a.png"), a);
    EXPECT_EQ(cache->getTextureForKey("img/a.png"), a);
    EXPECT_EQ(cache->getTextureCount(), 1u);
    // A failed load returns null and leaves no entry behind, as the lookup after it confirms.
    EXPECT_EQ(cache->addImage("img/missing.png"), nullptr);
    EXPECT_EQ(cache->getTextureForKey("img/missing.png"), nullptr);
    // The test holds no reference of its own to the texture, so from here on `a` must not be
    // dereferenced.
    cache->removeTextureForKey("img/a.png");
    EXPECT_EQ(cache->getTextureForKey("img/a.png"), nullptr);
}

TEST_F(TextureCacheTest, ImagesAreCachedUnderAnyKey) {
    TextureCache* cache = TextureCache::getInstance();
    // A key need not name a file: the pixels come from the Image passed along with it.
    const std::string url = "http://127.0.0.1:1/avatar/7.png";
    EXPECT_EQ(cache->getTextureForKey(url), nullptr);
    Image* image = Image::create();
    const unsigned char px[4] = {9, 9, 9, 255};
    ASSERT_TRUE(image->initWithRawData(px, 1, 1));
    Texture2D* t = cache->addImage(image, url);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(cache->getTextureForKey(url), t);
    // A second image under the same key does not replace the first.
    EXPECT_EQ(cache->addImage(image, url), t);
    EXPECT_EQ(cache->addImage(nullptr, "other"), nullptr);
    EXPECT_EQ(cache->addImage(image, ""), nullptr);
}

TEST_F(TextureCacheTest, RemoveUnusedKeepsTexturesHeldElsewhere) {
    TextureCache* cache = TextureCache::getInstance();
    Image* image = Image::create();
    const unsigned char px[4] = {1, 2, 3, 255};
    ASSERT_TRUE(image->initWithRawData(px, 1, 1));
    Texture2D* held = cache->addImage(image, "held");
    cache->addImage(image, "loose");
    // This extra reference is what sets "held" apart from "loose", which nothing but the cache
    // keeps. The matching release below leaves the cache's own reference, and TearDown drops that
    // one.
    held->retain();
    cache->removeUnusedTextures();
    EXPECT_EQ(cache->getTextureForKey("held"), held);
    EXPECT_EQ(cache->getTextureForKey("loose"), nullptr);
    held->release();
}

TEST_F(TextureCacheTest, EndingTheViewEmptiesTheCache) {
    TextureCache* cache = TextureCache::getInstance();
    ASSERT_NE(cache->addImage("img/a.png"), nullptr);
    m_view->end();
    EXPECT_EQ(cache->getTextureCount(), 0u);
}

}  // namespace

namespace {

// With the director told to, pictures only the cache holds go once a scene change has settled: not
// while a transition still shows the leaving scene, and never one the new scene shows. Off, the
// cache keeps them.
TEST_F(TextureCacheTest, SettledSceneChangesFreePicturesNoSceneShows) {
    TextureCache* cache = TextureCache::getInstance();
    Director* director = Director::getInstance();
    director->setOpenGLView(m_view);
    // Builds a scene with one sprite whose texture is also cached under `key`, so the texture has
    // two holders until the scene goes.
    auto sceneShowing = [cache](const std::string& key) {
        Scene* scene = Scene::create();
        Image* image = Image::create();
        const unsigned char px[4] = {1, 2, 3, 255};
        EXPECT_TRUE(image->initWithRawData(px, 1, 1));
        scene->addChild(Sprite::createWithTexture(cache->addImage(image, key)));
        return scene;
    };
    // The loop value is both the director's setting and the expected outcome: "first" must be gone
    // exactly when freeing is on.
    for (const bool free : {false, true}) {
        director->setFreeUnusedTexturesOnSceneChange(free);
        director->runWithScene(sceneShowing("first"));
        director->mainLoop(1.0f / 30);
        director->replaceScene(TransitionSlideInR::create(0.5f, sceneShowing("second")));
        director->mainLoop(1.0f / 30);
        // At most 1/30 + 0.1, about 0.13 s, of the 0.5 s transition has passed, so both scenes are
        // still in use.
        director->mainLoop(0.1f);
        EXPECT_NE(cache->getTextureForKey("first"), nullptr) << "the leaving scene still shows it";
        // Ten steps of 0.1 s add a full second, well past the 0.5 s transition, which leaves
        // frames over for the change to settle.
        for (int i = 0; i < 10; ++i) director->mainLoop(0.1f);  // the transition ends
        AutoreleasePool::getInstance()->clear();
        EXPECT_EQ(cache->getTextureForKey("first") == nullptr, free) << (free ? "freed" : "kept while off");
        EXPECT_NE(cache->getTextureForKey("second"), nullptr) << "the scene shown keeps its pictures";
        director->end();
        director->mainLoop(0);
        // With freeing off, "first" is still cached here. A key in use keeps its old texture, so
        // without this the second round would be handed the first round's pictures.
        cache->removeAllTextures();
    }
    // Later tests share this director, so it must not keep the setting or a pointer to this test's
    // view.
    director->setFreeUnusedTexturesOnSceneChange(false);
    director->setOpenGLView(nullptr);
}

}  // namespace
