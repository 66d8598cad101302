/*
 * Tests the status item controller against a fake host, then the drop reader and the tray glyph
 * colour choice. The fixture builds a StatusItemController over a TestRegistry and a FakeHost that
 * writes every call into a shared HostRecord. Each test changes the registry's fake tools, or
 * calls the delegate the controller handed to the host, runs one event-loop turn with laterTurn,
 * and reads the record. The icon tests look for exact opaque pixels of the label colour and of
 * BrandColors::teal in StatusItemController::image. The drop and colour tests feed inputs straight
 * to DropPayloadReader::read and TrayGlyphColour::choose and compare the results.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Ports/DropPayloadReader.h"
#include "PellomarCore/Ports/TrayGlyphColour.h"
#include "PellomarCore/UI/BrandColors.h"
#include "PellomarCore/UI/StatusItemController.h"
#include "TempDir.h"
#include "TestRegistry.h"

namespace {

// What a fake host saw; outlives the host, which the controller owns.
struct HostRecord {
    // Null until the controller calls setDelegate; tests call it to stand in for the tray's
    // clicks, drags and look changes.
    StatusItemHostDelegate* delegate = nullptr;
    // Each image is appended, so the vector's size counts redraws: one after construction, one
    // more per re-read turn.
    std::vector<QImage> images;
    QString label;
    bool highlighted = false;
    // Starts empty; a test sets it and then fires statusItemAppearanceChanged so the controller
    // reads it again.
    std::optional<QColor> glyph;  // the tray's glyph colour, as the host reports it
};

// A fixed rectangle, so a host with a button always reports a place on screen.
class FakeButton final : public StatusItemButton {
public:
    std::optional<QRect> screenRect() const override { return QRect(1250, 0, 22, 24); }
};

class FakeHost final : public StatusItemHost {
public:
    // The record is shared so the test can still read it after the controller, which owns this
    // host, is destroyed.
    FakeHost(std::shared_ptr<HostRecord> record, bool hasButton) : record_(std::move(record)), hasButton_(hasButton) {}
    void setDelegate(StatusItemHostDelegate* d) override { record_->delegate = d; }
    void setImage(const QImage& image) override { record_->images.push_back(image); }
    void setAccessibilityLabel(const QString& label) override { record_->label = label; }
    void setHighlighted(bool h) override { record_->highlighted = h; }
    // With hasButton false this is null, which the WithoutAButton test uses to check that nothing
    // is drawn or labelled.
    const StatusItemButton* button() const override { return hasButton_ ? &button_ : nullptr; }
    std::optional<QColor> glyphColour() const override { return record_->glyph; }
    void setMenu(QMenu*) override {}
    bool isTrayPresent() const override { return true; }

private:
    std::shared_ptr<HostRecord> record_;
    bool hasButton_;
    FakeButton button_;
};

struct ControllerFixture {
    // Members are built in declaration order, so tools, record and clicks exist before this body
    // creates the controller. The controller's click action only counts into clicks.
    explicit ControllerFixture(bool hasButton = true) {
        controller = std::make_unique<StatusItemController>(
            *tools.registry, [this] { ++clicks; }, std::make_unique<FakeHost>(record, hasButton));
    }
    // The image the controller draws while the host reports no glyph colour; the first test checks
    // that the initial image equals it.
    QImage expected(MenuBarIndicator indicator) const {
        return StatusItemController::image(indicator, QApplication::palette().color(QPalette::WindowText));
    }
    TestRegistry tools;
    std::shared_ptr<HostRecord> record = std::make_shared<HostRecord>();
    int clicks = 0;
    std::unique_ptr<StatusItemController> controller;
};

// One pass of the event loop runs the re-read the controller queued, so images grows only after
// this call.
void laterTurn() {
    QCoreApplication::processEvents();
}

// Only fully opaque pixels count, so anti-aliased edges with partial alpha never match. QRect's
// bottom and right are inclusive: QRect(0, 0, s, s) scans x and y from 0 to s - 1.
bool hasOpaquePixelOf(const QImage& image, const QColor& colour, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 255 && c.rgb() == colour.rgb()) return true;
        }
    }
    return false;
}

// dot: the image is wider and has a teal dot at its top right; teal: the symbol itself is drawn in
// teal rather than in the label colour.
struct IconCase {
    MenuBarIndicator indicator;
    bool dot;
    bool teal;
};

class StatusItemIcon : public ::testing::TestWithParam<IconCase> {};

TEST_P(StatusItemIcon, HasItsSizeColourAndDot) {
    const auto c = GetParam();
    const QColor label(Qt::black);
    const QImage image = StatusItemController::image(c.indicator, label).convertToFormat(QImage::Format_ARGB32);
    const int s = StatusItemController::symbolSize;
    // A dot widens the image by dotMargin and leaves the height at symbolSize.
    EXPECT_EQ(image.size(), QSize(c.dot ? s + StatusItemController::dotMargin : s, s));
    // The symbol itself, drawn in the label colour or in teal.
    EXPECT_TRUE(hasOpaquePixelOf(image, c.teal ? BrandColors::teal() : label, QRect(0, 0, s, s)));
    // The other colour must not appear anywhere from row 4 down in the symbol's square.
    EXPECT_FALSE(hasOpaquePixelOf(image, c.teal ? label : BrandColors::teal(), QRect(0, 4, s, s - 4)));
    // The dot's centre, in the top-right corner beside the symbol.
    const QColor corner = image.pixelColor(image.width() - 3, 2);
    if (c.dot) {
        EXPECT_EQ(corner.rgb(), BrandColors::teal().rgb());
        EXPECT_EQ(corner.alpha(), 255);
        // The bottom-right pixel stays transparent, so the dot does not fill the whole margin
        // column.
        EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1).alpha(), 0);
    } else {
        // Masking to 0xffffff compares only the colour channels, whatever the pixel's alpha.
        EXPECT_NE(corner.rgb() & 0xffffff, BrandColors::teal().rgb() & 0xffffff);
    }
}

// All four indicators: plain, plain with dot, teal, and teal with dot.
INSTANTIATE_TEST_SUITE_P(Indicators, StatusItemIcon,
                         ::testing::Values(IconCase{MenuBarIndicator::none, false, false},
                                           IconCase{MenuBarIndicator::dot, true, false},
                                           IconCase{MenuBarIndicator::filled, false, true},
                                           IconCase{MenuBarIndicator::filledWithDot, true, true}));

TEST(StatusItemController, ShowsTheCombinedIndicatorAndFollowsItOnALaterTurn) {
    ControllerFixture f;
    ASSERT_EQ(f.record->images.size(), 1u);
    EXPECT_EQ(f.record->images.back(), f.expected(MenuBarIndicator::none));
    EXPECT_EQ(f.record->label, QStringLiteral("Pellomar Kit"));

    // fakes is keyed by tool id; two changes in the same turn must give a single redraw.
    f.tools.fakes["keepAwake"]->setIndicator(MenuBarIndicator::filled);
    f.tools.fakes["shelf"]->setIndicator(MenuBarIndicator::dot);
    EXPECT_EQ(f.record->images.size(), 1u) << "the icon is re-read a turn later, not inside the change";
    laterTurn();
    ASSERT_EQ(f.record->images.size(), 2u) << "two changes in one turn give one redraw";
    EXPECT_EQ(f.record->images.back(), f.expected(MenuBarIndicator::filledWithDot));

    // Nothing calls the status item: disabling Keep awake alone brings the plain dot.
    f.tools.registry->setEnabled(false, "keepAwake");
    laterTurn();
    EXPECT_EQ(f.record->images.back(), f.expected(MenuBarIndicator::dot));
    f.tools.registry->setEnabled(false, "shelf");
    laterTurn();
    EXPECT_EQ(f.record->images.back(), f.expected(MenuBarIndicator::none));
}

// Plain glyphs take the tray's colour and follow it when the tray's look
// changes; teal stays teal.
TEST(StatusItemController, PlainGlyphsFollowTheTraysColour) {
    ControllerFixture f;
    const QColor light(242, 242, 242);
    f.record->glyph = light;
    // Called directly, as the host would when the tray's look changes; the controller takes
    // record->glyph from then on.
    f.record->delegate->statusItemAppearanceChanged();
    laterTurn();
    ASSERT_EQ(f.record->images.size(), 2u);
    EXPECT_EQ(f.record->images.back(), StatusItemController::image(MenuBarIndicator::none, light));
    f.tools.fakes["shelf"]->setIndicator(MenuBarIndicator::dot);
    laterTurn();
    EXPECT_EQ(f.record->images.back(), StatusItemController::image(MenuBarIndicator::dot, light));
    EXPECT_TRUE(hasOpaquePixelOf(f.record->images.back().convertToFormat(QImage::Format_ARGB32), light,
                                 QRect(0, 0, StatusItemController::symbolSize, StatusItemController::symbolSize)));
}

TEST(StatusItemController, AReReadDueAfterTheControllerIsGoneDoesNothing) {
    ControllerFixture f;
    f.tools.fakes["keepAwake"]->setIndicator(MenuBarIndicator::filled);
    // Destroying the controller also destroys the FakeHost it owns; the queued re-read must then
    // do nothing, and only the record remains.
    f.controller.reset();
    laterTurn();
    EXPECT_EQ(f.record->images.size(), 1u);
    f.tools.fakes["keepAwake"]->setIndicator(MenuBarIndicator::none);  // no listener left
    laterTurn();
    EXPECT_EQ(f.record->images.size(), 1u);
}

TEST(StatusItemController, AClickLogsOneLineAndRunsTheAction) {
    ControllerFixture f;
    std::vector<LogRecord> lines;
    // The sink is cleared before the checks, so it never outlives lines.
    Log::setSink([&](const LogRecord& r) { lines.push_back(r); });
    f.record->delegate->statusItemClicked();
    Log::setSink({});
    EXPECT_EQ(f.clicks, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "Status item clicked");
    EXPECT_EQ(lines[0].category, "Panel");
    EXPECT_EQ(lines[0].subsystem, "org.pellomar.Kit");
    EXPECT_EQ(lines[0].level, LogRecord::Level::info);
}

TEST(StatusItemController, DropsGoToTheEnabledToolsAndEndTheHighlight) {
    ControllerFixture f;
    auto* shelf = f.tools.fakes["shelf"];
    shelf->takesDrops = true;
    DropPayload payload;
    payload.filePaths = {"/tmp"};

    // Taken once: the controller keeps the same delegate for its whole life.
    auto* delegate = f.record->delegate;
    delegate->statusItemDragEntered();
    EXPECT_TRUE(f.record->highlighted);
    delegate->statusItemDragExited();
    EXPECT_FALSE(f.record->highlighted);

    delegate->statusItemDragEntered();
    EXPECT_TRUE(delegate->statusItemDropped(payload));
    EXPECT_FALSE(f.record->highlighted);
    EXPECT_EQ(shelf->lastDrop.filePaths, payload.filePaths);

    // A disabled Shelf takes nothing, even though it would.
    f.tools.registry->setEnabled(false, "shelf");
    // A snapshot, so the check below shows that the disabled Shelf was not even asked.
    const int offered = shelf->dropsOffered;
    delegate->statusItemDragEntered();
    EXPECT_FALSE(delegate->statusItemDropped(payload));
    EXPECT_FALSE(f.record->highlighted);
    EXPECT_EQ(shelf->dropsOffered, offered);
}

TEST(StatusItemController, WithoutAButtonNothingIsWiredOrDrawn) {
    // false: the host has no button.
    ControllerFixture f(false);
    EXPECT_EQ(f.controller->button(), nullptr);
    EXPECT_TRUE(f.record->images.empty());
    EXPECT_TRUE(f.record->label.isEmpty());
}

// --- reading a drop ------------------------------------------------------------

TEST(DropPayloadReader, KeepsOnlyCheckedValues) {
    TempDir dir;
    std::filesystem::create_directories(dir / "real");
    std::ofstream(dir / "real" / "a.txt") << "a";
    std::filesystem::create_directory_symlink(dir / "real", dir / "link");
    const auto real = std::filesystem::canonical(dir / "real" / "a.txt").string();
    const auto url = [](const std::filesystem::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); };

    // Each entry's comment says whether the reader keeps it and in what form.
    const QList<QUrl> urls{
        url(dir / "link" / "a.txt"),                                              // through a link: the real path
        url(dir / "real" / ".." / "real" / "a.txt"),                              // dot-dot: the real path
        url(dir / "missing.txt"),                                                 // gone: dropped
        QUrl(QStringLiteral("file://elsewhere") + QString::fromStdString(real)),  // another machine: dropped
        QUrl(QStringLiteral("file://localhost") + QString::fromStdString(real)),  // this machine: kept
        QUrl(QStringLiteral("https://example.org/a?b=1")),                        // a link: kept
        QUrl(QStringLiteral("mailto:someone@example.org")),                       // a link: kept
        QUrl(QStringLiteral("relative/path")),                                    // no scheme: dropped
        QUrl(QStringLiteral("https://example.org/") + QString(9000, u'x')),       // too long: dropped
    };
    const DropPayload payload = DropPayloadReader::read(urls, QStringLiteral("some text"));
    // The link, the dot-dot path and the localhost URL all resolve to the same real path, and all
    // three are kept in their order, duplicates included.
    EXPECT_EQ(payload.filePaths, (std::vector<std::string>{real, real, real}));
    EXPECT_EQ(payload.urls, (std::vector<std::string>{"https://example.org/a?b=1", "mailto:someone@example.org"}));
    EXPECT_EQ(payload.text, "some text");
}

TEST(DropPayloadReader, AFileKeepsTheBytesAndTheLastNameItWasDroppedWith) {
    TempDir dir;
    const std::string latin1Name = "caf\xe9.txt";  // not UTF-8, as an older file system holds it
    std::ofstream(dir / latin1Name) << "a";
    std::ofstream(dir / "target.txt") << "t";
    std::filesystem::create_symlink("target.txt", dir / "alias.txt");
    // Canonical, so the expected paths match the resolved folder that the reader reports.
    const auto folder = std::filesystem::canonical(dir.path());
    // As a file manager offers them: text/uri-list, the name's bytes percent-encoded.
    QMimeData data;
    const QByteArray base = QUrl::fromLocalFile(QString::fromStdString(folder.string())).toEncoded();
    // alias.txt is a link to a file; the expected path keeps the alias's own name, unlike the
    // linked folder in the first reader test, which is resolved.
    data.setData(QStringLiteral("text/uri-list"), base + "/caf%E9.txt\r\n" + base + "/alias.txt\r\n");
    const DropPayload payload = DropPayloadReader::read(data);
    EXPECT_EQ(payload.filePaths, (std::vector<std::string>{(folder / latin1Name).string(), (folder / "alias.txt").string()}));
}

TEST(DropPayloadReader, CapsCountsAndSizes) {
    TempDir dir;
    std::ofstream(dir / "a") << "a";
    QList<QUrl> many;
    for (int i = 0; i < 1000; ++i) many.push_back(QUrl::fromLocalFile(QString::fromStdString((dir / "a").string())));
    // maxTextLength - 1 x's, then a four-byte UTF-8 emoji (two UTF-16 units), so the emoji
    // straddles the limit whether it is counted in bytes or in UTF-16 units.
    const QString longText =
        QString(DropPayloadReader::maxTextLength - 1, u'x') + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("tail");
    const DropPayload payload = DropPayloadReader::read(many, longText);
    // 1000 copies of one file are cut to maxItems; repeats are not merged away.
    EXPECT_EQ(payload.filePaths.size(), static_cast<std::size_t>(DropPayloadReader::maxItems));
    // Cut before the emoji rather than through it.
    EXPECT_EQ(QString::fromStdString(payload.text), QString(DropPayloadReader::maxTextLength - 1, u'x'));
}

TEST(DropPayloadReader, ReadsADragsMimeData) {
    TempDir dir;
    std::ofstream(dir / "a") << "a";
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir / "a").string())), QUrl(QStringLiteral("https://e.org"))});
    const DropPayload payload = DropPayloadReader::read(data);
    EXPECT_EQ(payload.filePaths, (std::vector<std::string>{std::filesystem::canonical(dir / "a").string()}));
    EXPECT_EQ(payload.urls, (std::vector<std::string>{"https://e.org"}));
    EXPECT_TRUE(payload.text.empty());
}

// The tray symbol's colour: what the tray asks for where it shows on the
// tray's background, else a grey that shows.
TEST(TrayGlyphColour, TakesTheAskedColourOnlyWhereItStandsOut) {
    using TrayGlyphColour::choose;
    using TrayGlyphColour::contrast;
    // The two greys choose falls back to when the asked colour does not stand out: light on a dark
    // background, dark on a light or mid-grey one.
    const QColor light(242, 242, 242), dark(28, 28, 28);
    struct Case {
        const char* name;
        std::optional<QColor> asked, background, expected;
    };
    // The two 'line' cases put leastContrast between 2.998:1 and 3.04:1 against black. With no
    // background known, the asked colour is kept as it is.
    const std::vector<Case> cases{
        {"dark asked on a dark panel", QColor("#2e3436"), QColor("#1c1c1c"), light},
        {"dark asked on a light panel", QColor("#2e3436"), QColor("#f0f0f0"), QColor("#2e3436")},
        {"light asked on a light panel", QColor("#dddddd"), QColor("#ffffff"), dark},
        {"light asked on a dark panel", QColor("#eeeeec"), QColor("#1c1c1c"), QColor("#eeeeec")},
        {"just over the line (3.04:1)", QColor("#5a5a5a"), QColor("#000000"), QColor("#5a5a5a")},
        {"just under the line (2.998:1)", QColor("#595959"), QColor("#000000"), light},
        {"nothing asked, a dark panel", std::nullopt, QColor("#202020"), light},
        {"nothing asked, a mid-grey panel", std::nullopt, QColor("#808080"), dark},
        {"asked, background unknown", QColor(20, 20, 20), std::nullopt, QColor(20, 20, 20)},
        {"nothing known", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chosen = choose(c.asked, c.background);
        EXPECT_EQ(chosen, c.expected);
        // The contrast floor is checked only when both a colour and a background are known.
        if (chosen && c.background) {
            EXPECT_GE(contrast(*chosen, *c.background), TrayGlyphColour::leastContrast);
        }
    }
    // The measure itself, at its ends and at the colours.
    EXPECT_NEAR(contrast(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrast(QColor("#2e3436"), QColor("#1c1c1c")), 1.3, 0.05);
}

}  // namespace
