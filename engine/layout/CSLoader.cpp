/*
 * Turns layout text into a live node tree or an action timeline. The public loaders take the text
 * from a file or from the caller, layout::parseDocument makes a Document of it, and Builder walks
 * the node descriptions, creating each node, applying its properties and adding its children. A
 * File node runs the same steps with a Builder of its own, and the embedded root takes its place.
 * The first error stops the load; its reason climbs through the Builders into the per-thread
 * t_lastError, which the public loaders print. Builder::finish must follow a successful build,
 * because scroll views' inner sizes are held back until then.
 */
#include "layout/CSLoader.h"

#include <cstdio>
#include <functional>
#include <map>

#include "2d/Node.h"
#include "2d/ParticleSystem.h"
#include "app/FileUtils.h"
#include "layout/ActionTimeline.h"
#include "layout/LayoutDocument.h"
#include "render/Sprite.h"
#include "ui/UI.h"

namespace engine {

using layout::Document;
using layout::Limits;
using layout::NodeDesc;
using layout::Property;
using layout::Value;

namespace {

// Written by the outermost load only: a failed embed reports through its Builder's error text, and
// a successful one leaves this alone. Being thread_local, it must be read on the thread that did
// the load.
thread_local std::string t_lastError;

// Reads a file through the search paths into `text`; false with a reason.
bool readLayoutFile(const std::string& filename, std::string& path, std::string& text, std::string& error) {
    // `path` is an output as well: callers hand it on as the origin against which relative embeds
    // are resolved.
    path = FileUtils::getInstance()->fullPathForFilename(filename);
    if (path.empty()) {
        error = "not found";
        return false;
    }
    std::vector<unsigned char> data;
    if (!FileUtils::getInstance()->readFile(path, data)) {
        error = "cannot be read";
        return false;
    }
    // A file of exactly kMaxFileSize bytes still passes. The message spells the limit out, so it
    // has to change together with the constant.
    if (data.size() > Limits::kMaxFileSize) {
        error = "file larger than 4 MiB";
        return false;
    }
    text.assign(data.begin(), data.end());
    return true;
}

// Builds the nodes of one document. Each embedded file gets a separate Builder, so line numbers,
// origin and pending inner sizes never mix between files. Use it once: build(), then error() on
// null or finish() on success.
class Builder {
public:
    Builder(std::string origin, int embedDepth) : m_origin(std::move(origin)), m_embedDepth(embedDepth) {}
    const std::string& error() const { return m_error; }

    // Works depth first: a node gets its properties before its children are built, and each child
    // is complete before it is added. Null from any level ends the whole build with the reason in
    // m_error. The partial tree is not released here, since nodes come autoreleased.
    Node* build(const NodeDesc& desc) {
        Node* node = create(desc);
        if (!node) return nullptr;
        if (!applyAll(node, desc)) return nullptr;
        for (const NodeDesc& childDesc : desc.children) {
            Node* child = build(childDesc);
            if (!child) return nullptr;
            // Passes on the order that the child's own "z" property has already set, so adding it
            // keeps that value.
            node->addChild(child, child->getLocalZOrder());
        }
        return node;
    }

private:
    bool fail(int line, const std::string& what) {
        // Only the first reason is kept. Callers may therefore call fail() again on the way out
        // with a vaguer message without hiding the precise one. Returning false lets them write
        // `return fail(...)`.
        if (m_error.empty()) m_error = "line " + std::to_string(line) + ": " + what;
        return false;
    }

    // Returns the first property with this key, or null. When a key is repeated the first one
    // counts here, whereas applyAll works through repeats in order so that the last one wins.
    static const Property* find(const NodeDesc& desc, const char* key) {
        for (const Property& p : desc.properties)
            if (p.key == key) return &p;
        return nullptr;
    }

    // Maps the type name to a node. Particle and File need a property at creation time, so they
    // look it up themselves instead of waiting for apply(). Each null return leaves a reason in
    // m_error.
    Node* create(const NodeDesc& desc) {
        const std::string& t = desc.type;
        Node* node = nullptr;
        if (t == "Node") node = Node::create();
        else if (t == "Sprite") node = Sprite::create();
        else if (t == "Layout" || t == "Panel") node = ui::Layout::create();
        else if (t == "Button") node = ui::Button::create();
        else if (t == "Text") node = ui::Text::create();
        else if (t == "TextField") node = ui::TextField::create();
        else if (t == "ImageView") node = ui::ImageView::create();
        else if (t == "ScrollView") node = ui::ScrollView::create();
        else if (t == "PageView") node = ui::PageView::create();
        else if (t == "Particle") {
            const Property* plist = find(desc, "plist");
            if (!plist || plist->values.size() != 1) {
                fail(desc.line, "a Particle needs \"plist FILE\"");
                return nullptr;
            }
            node = ParticleSystem::create(plist->values[0].text);
            if (!node) {
                fail(plist->line, "particle file \"" + plist->values[0].text + "\" cannot be loaded");
                return nullptr;
            }
        } else if (t == "File") {
            const Property* file = find(desc, "file");
            if (!file || file->values.size() != 1) {
                fail(desc.line, "a File needs \"file NAME\"");
                return nullptr;
            }
            // The top document has depth 0, so embeds may sit at depths 1 to 4. This is also what
            // ends a cycle: a file that embeds itself loads four more times, and the fifth attempt
            // fails here with 4 + 1 > 4.
            if (m_embedDepth + 1 > Limits::kMaxEmbedDepth) {
                fail(file->line, "files embedded too deep");
                return nullptr;
            }
            // The embedded root is returned as this node, so the File entry's other properties and
            // its children are applied to that root, on top of what the embedded file set.
            node = loadEmbedded(file->values[0].text, file->line);
            if (!node) return nullptr;
        } else {
            fail(desc.line, "unknown node type \"" + t + "\"");
            return nullptr;
        }
        // Particle and File have already returned on failure, so this covers the plain create()
        // calls. A null node passes through the cast below harmlessly, as dynamic_cast of null
        // gives null.
        if (!node) fail(desc.line, "cannot create a " + t);
        // A fixed size given in the file wins over adapting to the content, unless it says otherwise.
        if (auto* widget = dynamic_cast<ui::Widget*>(node); widget && find(desc, "size") && !find(desc, "adapt"))
            widget->ignoreContentAdaptWithSize(false);
        return node;
    }

    Node* loadEmbedded(const std::string& name, int line) {
        std::string path, text, error;
        std::string relative = FileUtils::getInstance()->fullPathFromRelativeFile(name, m_origin);
        // A file next to the embedding one is preferred; if there is none, the bare name goes
        // through the search paths.
        if (!readLayoutFile(FileUtils::getInstance()->isFileExist(relative) ? relative : name, path, text, error)) {
            fail(line, "embedded \"" + name + "\": " + error);
            return nullptr;
        }
        Document doc;
        if (!layout::parseDocument(text, doc, error)) {
            fail(line, "embedded \"" + name + "\": " + error);
            return nullptr;
        }
        // The resolved path becomes the new origin, so embeds inside that file are relative to it
        // and not to the outer file.
        Builder inner(path, m_embedDepth + 1);
        Node* node = inner.build(doc.root);
        // finish() has to run here because the inner Builder, with its pending inner sizes, is
        // gone after this function.
        if (!node) fail(line, "embedded \"" + name + "\": " + inner.error());
        else inner.finish();
        return node;
    }

    // --- Property reading ------------------------------------------------------------------

    bool numbers(const Property& p, float* out, size_t count) {
        // The count must match exactly. The check also protects `out`, which has to hold `count`
        // floats. On a bad number the earlier elements are already written, so callers use `out`
        // only after true.
        if (p.values.size() != count) return fail(p.line, "\"" + p.key + "\" takes " + std::to_string(count) + " values");
        for (size_t i = 0; i < count; ++i)
            if (!layout::toNumber(p.values[i], out[i])) return fail(p.line, "\"" + p.key + "\": bad number");
        return true;
    }
    bool number(const Property& p, float& out) { return numbers(p, &out, 1); }
    bool integer(const Property& p, int& out) {
        float f = 0;
        if (!number(p, f)) return false;
        // Compares the value with its truncated self: 2.5 becomes 2 and is refused, 3 stays 3 and
        // passes. toNumber keeps values within kMaxNumber (1e7), so the cast fits an int and whole
        // numbers are exact in a float.
        if (f != float(int(f))) return fail(p.line, "\"" + p.key + "\": not an integer");
        out = int(f);
        return true;
    }
    bool boolean(const Property& p, bool& out) {
        if (p.values.size() != 1 || !layout::toBool(p.values[0], out)) return fail(p.line, "\"" + p.key + "\": not a boolean");
        return true;
    }
    bool string(const Property& p, std::string& out) {
        if (p.values.size() != 1) return fail(p.line, "\"" + p.key + "\" takes one value");
        out = p.values[0].text;
        return true;
    }
    bool byteRange(const Property& p, float v) {
        // Must come before any cast to uint8_t, because converting a float outside the target's
        // range is undefined behaviour. Fractions are allowed and cut off by the cast: 127.9
        // becomes 127.
        if (v < 0 || v > 255) return fail(p.line, "\"" + p.key + "\": value out of 0..255");
        return true;
    }
    // r g b, or r g b a when `alpha` allows it.
    bool color(const Property& p, Color4B& out, bool alpha) {
        // Alpha starts at 255, so a three-value colour is opaque: 255 128 0 gives (255, 128, 0,
        // 255).
        float v[4] = {0, 0, 0, 255};
        size_t n = p.values.size();
        // Limits n to 3 or 4 before numbers() writes n floats into the four-element array.
        if (!(n == 3 || (alpha && n == 4))) return fail(p.line, "\"" + p.key + "\" takes a colour");
        if (!numbers(p, v, n)) return false;
        for (size_t i = 0; i < n; ++i)
            if (!byteRange(p, v[i])) return false;
        out = Color4B(uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3]));
        return true;
    }
    bool rect(const Property& p, Rect& out) {
        float v[4];
        if (!numbers(p, v, 4)) return false;
        out = Rect(v[0], v[1], v[2], v[3]);
        return true;
    }
    // Reads a file name and refuses an empty one before it reaches a texture loader.
    bool picture(const Property& p, std::string& file) {
        if (!string(p, file)) return false;
        if (file.empty()) return fail(p.line, "\"" + p.key + "\": empty file name");
        return true;
    }
    // Turns a texture loader's result into the usual success or recorded error. It is used after
    // picture() in an && chain, which guarantees that the file name is filled in before the load
    // call is evaluated.
    bool loaded(const Property& p, bool ok, const std::string& file) {
        if (!ok) return fail(p.line, "picture \"" + file + "\" cannot be loaded");
        return true;
    }

    template <typename T>
    T* as(Node* node, const Property& p) {
        // Null means that the error is already recorded, so the caller only has to return false.
        T* typed = dynamic_cast<T*>(node);
        if (!typed) fail(p.line, "\"" + p.key + "\" does not apply to this node type");
        return typed;
    }

    // Applies properties in file order, so where two of them touch the same state the later one
    // wins. Only "size" is taken out of that order.
    bool applyAll(Node* node, const NodeDesc& desc) {
        const Property* size = nullptr;
        for (const Property& p : desc.properties) {
            // The size goes last: loading a picture may set the size to the picture's.
            if (p.key == "size") {
                size = &p;
                continue;
            }
            if (!apply(node, p)) return false;
        }
        if (size) {
            float v[2];
            if (!numbers(*size, v, 2)) return false;
            if (v[0] < 0 || v[1] < 0) return fail(size->line, "negative size");
            node->setContentSize(Size(v[0], v[1]));
        }
        return true;
    }

    // Applies one property; false means that a reason is recorded. Keys are tried from general to
    // specific: every node, sprites, every widget, then each widget class. The class blocks are
    // separate ifs, not an else chain, so a node matching several classes gets the keys of each,
    // and a key no block takes falls through to the error at the end.
    bool apply(Node* node, const Property& p) {
        const std::string& k = p.key;
        float v[4];
        bool b = false;
        int i = 0;
        std::string s;
        Color4B c;
        Rect r;

        // Every node.
        if (k == "name") return string(p, s) && (node->setName(s), true);
        if (k == "tag") return integer(p, i) && (node->setTag(i), true);
        if (k == "position") return numbers(p, v, 2) && (node->setPosition(v[0], v[1]), true);
        if (k == "anchor") return numbers(p, v, 2) && (node->setAnchorPoint(Vec2(v[0], v[1])), true);
        if (k == "z") return integer(p, i) && (node->setLocalZOrder(i), true);
        if (k == "visible") return boolean(p, b) && (node->setVisible(b), true);
        if (k == "opacity") return number(p, v[0]) && byteRange(p, v[0]) && (node->setOpacity(uint8_t(v[0])), true);
        if (k == "color") return color(p, c, false) && (node->setColor(Color3B(c.r, c.g, c.b)), true);
        if (k == "rotation") return number(p, v[0]) && (node->setRotation(v[0]), true);
        if (k == "scale") {
            // One value scales both axes evenly; any other count must be exactly two, or numbers()
            // refuses it.
            if (p.values.size() == 1) return number(p, v[0]) && (node->setScale(v[0]), true);
            return numbers(p, v, 2) && (node->setScale(v[0], v[1]), true);
        }
        if (k == "flipx" || k == "flipy") {
            if (!boolean(p, b)) return false;
            // Sprites and widgets each have their own flip setters, so the sprite is tried first
            // and as() reports nodes that are neither.
            if (auto* sprite = dynamic_cast<Sprite*>(node)) {
                k == "flipx" ? sprite->setFlippedX(b) : sprite->setFlippedY(b);
                return true;
            }
            auto* widget = as<ui::Widget>(node, p);
            if (!widget) return false;
            k == "flipx" ? widget->setFlippedX(b) : widget->setFlippedY(b);
            return true;
        }
        if (k == "plist" || k == "file") return true;  // used when the node was created
        if (k == "positiontype") {
            auto* particles = as<ParticleSystem>(node, p);
            if (!particles || !string(p, s)) return false;
            if (s == "free") particles->setPositionType(ParticleSystem::PositionType::FREE);
            else if (s == "relative") particles->setPositionType(ParticleSystem::PositionType::RELATIVE);
            else if (s == "grouped") particles->setPositionType(ParticleSystem::PositionType::GROUPED);
            else return fail(p.line, "unknown position type");
            return true;
        }

        // Sprites.
        if (auto* sprite = dynamic_cast<Sprite*>(node)) {
            if (k == "image") return picture(p, s) && loaded(p, sprite->setTexture(s), s);
            if (k == "rect") return rect(p, r) && (sprite->setTextureRect(r), true);
        }

        ui::Widget* widget = dynamic_cast<ui::Widget*>(node);
        // Nodes that are not widgets end here. A new property meant for them has to be handled
        // above this line.
        if (!widget) return fail(p.line, "unknown property \"" + k + "\" for this node type");

        // Every widget.
        if (k == "touch") return boolean(p, b) && (widget->setTouchEnabled(b), true);
        if (k == "enabled") return boolean(p, b) && (widget->setEnabled(b), true);
        if (k == "bright") return boolean(p, b) && (widget->setBright(b), true);
        if (k == "highlighted") return boolean(p, b) && (widget->setHighlighted(b), true);
        if (k == "focusable") return boolean(p, b) && (widget->setFocusEnabled(b), true);
        if (k == "passfocus") return boolean(p, b) && (widget->setPassFocusToChild(b), true);
        if (k == "adapt") return boolean(p, b) && (widget->ignoreContentAdaptWithSize(b), true);

        if (auto* image = dynamic_cast<ui::ImageView*>(node)) {
            if (k == "image") return picture(p, s) && loaded(p, image->loadTexture(s), s);
            if (k == "rect") return rect(p, r) && (image->setTextureRect(r), true);
            if (k == "scale9") return boolean(p, b) && (image->setScale9Enabled(b), true);
            if (k == "capinsets") return rect(p, r) && (image->setCapInsets(r), true);
        }
        if (auto* button = dynamic_cast<ui::Button*>(node)) {
            if (k == "normal") return picture(p, s) && loaded(p, button->loadTextureNormal(s), s);
            if (k == "pressed") return picture(p, s) && loaded(p, button->loadTexturePressed(s), s);
            if (k == "disabled") return picture(p, s) && loaded(p, button->loadTextureDisabled(s), s);
            if (k == "title") return string(p, s) && (button->setTitleText(s), true);
            if (k == "titlecolor") return color(p, c, false) && (button->setTitleColor(Color3B(c.r, c.g, c.b)), true);
            if (k == "titlesize") return number(p, v[0]) && (button->setTitleFontSize(v[0]), true);
            if (k == "titlefont") return string(p, s) && (button->setTitleFontName(s), true);
            if (k == "scale9") return boolean(p, b) && (button->setScale9Enabled(b), true);
            if (k == "capinsets") return rect(p, r) && (button->setCapInsets(r), true);
        }
        if (auto* text = dynamic_cast<ui::Text*>(node)) {
            // Null for a plain Text. The keys below are shared, except where `field` selects the
            // input-only ones or excludes "outline".
            auto* field = dynamic_cast<ui::TextField*>(node);
            if (k == "text") return string(p, s) && (text->setString(s), true);
            if (k == "font") return string(p, s) && (text->setFontName(s), true);
            if (k == "fontsize") return number(p, v[0]) && (text->setFontSize(v[0]), true);
            if (k == "textcolor") {
                if (!color(p, c, true)) return false;
                field ? field->setTextColor(c) : text->setTextColor(c);
                return true;
            }
            if (k == "halign") {
                if (!string(p, s)) return false;
                if (s == "left") text->setTextHorizontalAlignment(TextHAlignment::LEFT);
                else if (s == "center") text->setTextHorizontalAlignment(TextHAlignment::CENTER);
                else if (s == "right") text->setTextHorizontalAlignment(TextHAlignment::RIGHT);
                else return fail(p.line, "unknown alignment");
                return true;
            }
            if (k == "valign") {
                if (!string(p, s)) return false;
                if (s == "top") text->setTextVerticalAlignment(TextVAlignment::TOP);
                else if (s == "center") text->setTextVerticalAlignment(TextVAlignment::CENTER);
                else if (s == "bottom") text->setTextVerticalAlignment(TextVAlignment::BOTTOM);
                else return fail(p.line, "unknown alignment");
                return true;
            }
            if (k == "fit") {
                // Accepts 0 to 512. If the number itself is malformed, number() has already
                // recorded its own message and this one is dropped.
                if (!number(p, v[0]) || v[0] < 0 || v[0] > 512) return fail(p.line, "bad fit floor");
                text->setFitFloor(v[0]);
                return true;
            }
            if (k == "outline" && !field) {
                // Five values: r g b a and a width. Only the four colour parts are held to 0..255;
                // the width is cut to an integer.
                float w[5];
                if (!numbers(p, w, 5)) return false;
                for (int j = 0; j < 4; ++j)
                    if (!byteRange(p, w[j])) return false;
                text->enableOutline(Color4B(uint8_t(w[0]), uint8_t(w[1]), uint8_t(w[2]), uint8_t(w[3])), int(w[4]));
                return true;
            }
            if (field) {
                if (k == "placeholder") return string(p, s) && (field->setPlaceHolder(s), true);
                if (k == "placeholdercolor") return color(p, c, true) && (field->setPlaceHolderColor(c), true);
                if (k == "maxlength") {
                    if (!integer(p, i) || i < 0) return fail(p.line, "bad maximum length");
                    // Zero means no limit: the check is switched off, and any positive value
                    // switches it on.
                    field->setMaxLengthEnabled(i > 0);
                    field->setMaxLength(i);
                    return true;
                }
                if (k == "password") return boolean(p, b) && (field->setPasswordEnabled(b), true);
            }
        }
        if (auto* layout = dynamic_cast<ui::Layout*>(node)) {
            if (k == "bgcolor") {
                if (!color(p, c, true)) return false;
                layout->setBackGroundColor(Color3B(c.r, c.g, c.b));
                // Sets the same opacity as "bgopacity", even when no alpha is given. With
                // "bgopacity 100" followed by "bgcolor 10 20 30" the result is 255; in the
                // opposite order it is 100.
                layout->setBackGroundColorOpacity(c.a);
                return true;
            }
            if (k == "bggradient") {
                float w[6];
                if (!numbers(p, w, 6)) return false;
                // All six values, two r g b triples, are checked before the first one is cast to a
                // byte.
                for (float x : w)
                    if (!byteRange(p, x)) return false;
                layout->setBackGroundColor(Color3B(uint8_t(w[0]), uint8_t(w[1]), uint8_t(w[2])),
                                           Color3B(uint8_t(w[3]), uint8_t(w[4]), uint8_t(w[5])));
                return true;
            }
            if (k == "bgopacity")
                return number(p, v[0]) && byteRange(p, v[0]) && (layout->setBackGroundColorOpacity(uint8_t(v[0])), true);
            if (k == "bgimage") return picture(p, s) && loaded(p, layout->setBackGroundImage(s), s);
            if (k == "bgscale9") return boolean(p, b) && (layout->setBackGroundImageScale9Enabled(b), true);
            if (k == "bgcapinsets") return rect(p, r) && (layout->setBackGroundImageCapInsets(r), true);
            if (k == "clip") return boolean(p, b) && (layout->setClippingEnabled(b), true);
        }
        if (auto* scroll = dynamic_cast<ui::ScrollView*>(node)) {
            if (k == "direction") {
                if (!string(p, s)) return false;
                if (s == "vertical") scroll->setDirection(ui::ScrollView::Direction::VERTICAL);
                else if (s == "horizontal") scroll->setDirection(ui::ScrollView::Direction::HORIZONTAL);
                else if (s == "both") scroll->setDirection(ui::ScrollView::Direction::BOTH);
                else return fail(p.line, "unknown direction");
                return true;
            }
            if (k == "inner") {
                if (!numbers(p, v, 2)) return false;
                if (v[0] < 0 || v[1] < 0) return fail(p.line, "negative size");
                // Only noted here, because "size" is applied after all other properties. A
                // repeated "inner" overwrites the earlier entry.
                m_pendingInner[scroll] = Size(v[0], v[1]);
                return true;
            }
            if (k == "bounce") return boolean(p, b) && (scroll->setBounceEnabled(b), true);
        }
        if (auto* pages = dynamic_cast<ui::PageView*>(node)) {
            if (k == "direction") {
                if (!string(p, s)) return false;
                if (s == "horizontal") pages->setDirection(ui::PageView::Direction::HORIZONTAL);
                else if (s == "vertical") pages->setDirection(ui::PageView::Direction::VERTICAL);
                else return fail(p.line, "unknown direction");
                return true;
            }
        }
        return fail(p.line, "unknown property \"" + k + "\" for a " + node->getTypeName());
    }

public:
    // Inner sizes are set once the view's own size is known.
    void finish() {
        // Not part of build(), which calls itself for every child. The Builder's owner calls this
        // once the whole tree stands: buildFromText for the top document, loadEmbedded for an
        // embed.
        for (auto& entry : m_pendingInner) entry.first->setInnerContainerSize(entry.second);
        m_pendingInner.clear();
    }

private:
    // Path or label of this document; the base for its relative embeds.
    std::string m_origin;
    int m_embedDepth;
    std::string m_error;
    // Plain pointers that own nothing. They are used only by finish(), straight after a successful
    // build; after a failed one they are dropped unused.
    std::map<ui::ScrollView*, Size> m_pendingInner;
};

// Parses and builds a top-level document and keeps t_lastError in step: set with the origin in
// front on failure, cleared on success. Printing is left to the caller.
Node* buildFromText(const std::string& text, const std::string& origin, int embedDepth) {
    Document doc;
    std::string error;
    if (!layout::parseDocument(text, doc, error)) {
        t_lastError = origin + ": " + error;
        return nullptr;
    }
    Builder builder(origin, embedDepth);
    Node* node = builder.build(doc.root);
    if (!node) {
        t_lastError = origin + ": " + builder.error();
        return nullptr;
    }
    builder.finish();
    t_lastError.clear();
    return node;
}

timeline::ActionTimeline* timelineFromText(const std::string& text, const std::string& origin) {
    // The whole text is parsed, nodes included, so an error in the node part also makes the
    // timeline fail.
    Document doc;
    std::string error;
    if (!layout::parseDocument(text, doc, error)) {
        t_lastError = origin + ": " + error;
        return nullptr;
    }
    // A well-formed layout without a timeline counts as a failure here, though the same text can
    // still give a node tree.
    if (!doc.hasTimeline) {
        t_lastError = origin + ": no timeline";
        return nullptr;
    }
    t_lastError.clear();
    return timeline::ActionTimeline::create(doc.timeline);
}

// Prints what the failing step stored, so it must run on the same thread and before another load
// replaces the text.
void report() { std::fprintf(stderr, "layout: %s\n", t_lastError.c_str()); }

}  // namespace

Node* CSLoader::createNode(const std::string& filename) {
    std::string path, text, error;
    if (!readLayoutFile(filename, path, text, error)) {
        // Uses the requested name because there may be no resolved path yet; later errors carry
        // the full path instead.
        t_lastError = filename + ": " + error;
        report();
        return nullptr;
    }
    // Depth 0 marks the outermost document, from which embeds are counted.
    Node* node = buildFromText(text, path, 0);
    if (!node) report();
    return node;
}

timeline::ActionTimeline* CSLoader::createTimeline(const std::string& filename) {
    std::string path, text, error;
    if (!readLayoutFile(filename, path, text, error)) {
        t_lastError = filename + ": " + error;
        report();
        return nullptr;
    }
    // The file is read and parsed afresh, independently of createNode, so loading both the tree
    // and the timeline of one file parses it twice.
    timeline::ActionTimeline* t = timelineFromText(text, path);
    if (!t) report();
    return t;
}

Node* CSLoader::createNodeFromText(const std::string& text, const std::string& origin) {
    Node* node = buildFromText(text, origin, 0);
    if (!node) report();
    return node;
}

timeline::ActionTimeline* CSLoader::createTimelineFromText(const std::string& text, const std::string& origin) {
    timeline::ActionTimeline* t = timelineFromText(text, origin);
    if (!t) report();
    return t;
}

// Refers to this thread's own string, which the next load on the thread overwrites. Copy it to
// keep the message.
const std::string& CSLoader::getLastError() { return t_lastError; }

}  // namespace engine
