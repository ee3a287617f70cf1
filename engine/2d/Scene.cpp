/*
 * Builds scenes and layers as autoreleased nodes sized to the director's visible area. The size is
 * read once, during init, so a later change of the visible area is not picked up here. A failed
 * init deletes the object and yields null.
 */
#include "2d/Scene.h"

#include <new>

#include "2d/Layer.h"
#include "base/Director.h"

namespace engine {

Scene* Scene::create() {
    Scene* scene = new (std::nothrow) Scene();
    if (scene && scene->init()) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

bool Scene::init() {
    setContentSize(Director::getInstance()->getVisibleSize());
    return Node::init();
}

Layer* Layer::create() {
    Layer* layer = new (std::nothrow) Layer();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool Layer::init() {
    setContentSize(Director::getInstance()->getVisibleSize());
    return Node::init();
}

}  // namespace engine
