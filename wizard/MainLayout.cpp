// The controls of the main window and its seven pages, as data: kind, name,
// page, position and size in twips, caption.

#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include "frmMain.h"
#include "widgets/DriveList.h"
#include "widgets/ScreenPlatform.h"

namespace {

// Picks the widget that buildControls makes for a row. Page is a bare container, Heading a bold
// Label, Drive the drive list. Each value needs its case in that switch: without one the widget
// pointer stays null and the next step calls setObjectName on it.
enum class Kind { Page, Label, Heading, Number, ReadOnly, Text, Button, Option, Separator, Progress, Drive };

struct Control {
    Kind kind;
    // Becomes the object name, by which pages, members and lblDisplay find the control, so it must
    // be unique: in the lookup a later row of the same name replaces the earlier.
    const char* name;
    // The page's row has to come before the rows that name it, because the lookup knows only
    // controls already made.
    const char* page;  // nullptr: directly on the window
    // Counted from the page's corner, not the window's: cmdFTSBrowse at left 3120 on a page at
    // 2040 lies 136 + 208 = 344 px into the window.
    int left, top, width, height;
    // Read as UTF-8. Shown only by labels, headings, buttons and options; the other kinds ignore
    // it.
    const char* text;
};

// The window frame first, then each page with its controls.
const Control controls[] = {
    {Kind::Button, "cmdAbout", nullptr, 120, 3870, 1215, 315, "&About"},
    {Kind::Button, "cmdBack", nullptr, 2620, 3870, 1215, 315, "< &Back"},
    {Kind::Button, "cmdNext", nullptr, 3840, 3870, 1215, 315, "&Next >"},
    {Kind::Button, "cmdCancel", nullptr, 5160, 3870, 1215, 315, "Cancel"},
    {Kind::Separator, "fraLines_0", nullptr, -30, 3720, 6555, 45, ""},

    {Kind::Page, "picWelcome", nullptr, 2040, 120, 4335, 3495, ""},
    {Kind::Heading, "lblDisplay_15", "picWelcome", 0, 0, 3135, 255, "Welcome to Divaro 2.0"},
    {Kind::Label, "lblWelcome", "picWelcome", 0, 360, 4335, 3015, ""},

    {Kind::Page, "picFTSName", nullptr, 2040, 120, 4335, 3495, ""},
    {Kind::Label, "lblDisplay_26", "picFTSName", 0, 0, 4335, 615,
     "In the box below, type in the filename of the file you want to split (ex: "
     "c:\\downloads\\msie301.zip).  If you don't know the name of the file, click on Browse to "
     "look for it."},
    {Kind::Label, "lblDisplay_9", "picFTSName", 0, 750, 735, 255, "Filename:"},
    {Kind::Text, "txtFTSName", "picFTSName", 720, 720, 3615, 285, ""},
    {Kind::Button, "cmdFTSBrowse", "picFTSName", 3120, 1060, 1215, 315, "Browse..."},

    {Kind::Page, "picFTSOptions", nullptr, 2040, 120, 4335, 3495, ""},
    {Kind::ReadOnly, "lblFilename", "picFTSOptions", 0, 0, 4335, 285, ""},
    {Kind::Label, "lblDisplay_1", "picFTSOptions", 0, 390, 135, 255, "is"},
    {Kind::Number, "lblFilesize", "picFTSOptions", 200, 360, 1575, 255, ""},
    {Kind::Label, "lblDisplay_20", "picFTSOptions", 1815, 390, 615, 255, "bytes."},
    {Kind::Separator, "fraLines_2", "picFTSOptions", -30, 720, 4400, 30, ""},
    {Kind::Label, "lblDisplay_17", "picFTSOptions", 0, 840, 3855, 255,
     "What size do you want the pieces to be?"},
    {Kind::Option, "optDisk", "picFTSOptions", 120, 1080, 3135, 285, "3\u00bd disk size.   1457664 bytes."},
    {Kind::Option, "optExact", "picFTSOptions", 120, 1440, 1255, 285, "No more than"},
    {Kind::Text, "txtExact", "picFTSOptions", 1400, 1415, 1340, 285, ""},
    {Kind::Label, "lblExactbytes", "picFTSOptions", 2780, 1470, 615, 255, "bytes."},
    {Kind::Option, "optDirect", "picFTSOptions", 120, 1800, 3135, 255, "Directly to disks in"},
    {Kind::Drive, "drvDirect", "picFTSOptions", 1800, 1760, 2295, 315, ""},
    {Kind::Separator, "fraLines_1", "picFTSOptions", -30, 2170, 4400, 30, ""},
    {Kind::Label, "lblDisplay_18", "picFTSOptions", 0, 2280, 2775, 255, "Details about the splitting:"},
    {Kind::Number, "lblNumber", "picFTSOptions", 120, 2520, 900, 255, ""},
    {Kind::Label, "lblDisplay_8", "picFTSOptions", 1080, 2550, 1335, 255, "files will be made."},
    {Kind::Number, "lblNumb_1", "picFTSOptions", 120, 2880, 900, 255, ""},
    {Kind::Label, "lblDisplay_10", "picFTSOptions", 1080, 2910, 855, 255, "file(s) will be"},
    {Kind::Number, "lblAllsize", "picFTSOptions", 1965, 2880, 1335, 255, ""},
    {Kind::Label, "lblDisplay_11", "picFTSOptions", 3360, 2910, 495, 255, "bytes."},
    {Kind::Label, "lblDisplay_12", "picFTSOptions", 360, 3240, 1575, 255, "And the last file will be"},
    {Kind::Number, "lblLastsize", "picFTSOptions", 1965, 3210, 1335, 255, ""},
    {Kind::Label, "lblDisplay_31", "picFTSOptions", 3360, 3240, 615, 255, "bytes."},

    {Kind::Page, "picFTSScript", nullptr, 2040, 120, 4335, 3495, ""},
    {Kind::Label, "lblDisplay_7", "picFTSScript", 0, 0, 4335, 1215,
     "In the box below, type in a name for the files to be created (ex: c:\\temp\\msie301).  If "
     "you need to create a new directory, or would like to look for a different directory to "
     "use, click on Browse. The main part of this filename is all that will be used, don't "
     "worry about the extension, it will be dropped.  Or, if you want, you can split the file "
     "directly to disks."},
    {Kind::Label, "lblDisplay_30", "picFTSScript", 0, 1350, 735, 255, "Filename:"},
    {Kind::Text, "txtFTSScript", "picFTSScript", 720, 1320, 3615, 285, ""},
    {Kind::Button, "cmdFTSScriptbrowse", "picFTSScript", 3120, 1680, 1215, 315, "Browse..."},

    {Kind::Page, "picRecombining", nullptr, 2040, 120, 4335, 3495, ""},
    {Kind::Label, "Label1", "picRecombining", 0, 0, 4335, 255, "How will recombining be done?"},
    {Kind::Label, "Label3", "picRecombining", 120, 360, 2295, 255, "With a .BAT file for..."},
    {Kind::Option, "optWin95", "picRecombining", 480, 600, 3735, 195, "Windows 95 or Windows NT 3.51+"},
    {Kind::Option, "optDOS", "picRecombining", 480, 840, 2895, 195, "MS-DOS 5.0 or higher."},
    {Kind::Label, "Label4", "picRecombining", 120, 1320, 1935, 255, "Directly from disks..."},
    {Kind::Option, "Option3", "picRecombining", 480, 1560, 2295, 255, "with a .BAT file."},
    {Kind::Option, "Option4", "picRecombining", 480, 1830, 2655, 195, "with Divaro 2.0."},
    {Kind::Option, "Option5", "picRecombining", 480, 2070, 3135, 195,
     "with an MS-DOS self-recombining .EXE."},
    {Kind::Label, "Label5", "picRecombining", 540, 2400, 3735, 495,
     "^ The three choices above are switched off\nand cannot be chosen in this version."},
    {Kind::Label, "Label2", "picRecombining", 0, 3000, 4335, 495,
     "If you're not sure which OS you will recombine under, select MS-DOS.  MS-DOS will work "
     "under Windows 95 and NT."},

    {Kind::Page, "picFinish", nullptr, 2040, 120, 4335, 3495, ""},
    {Kind::Label, "lblDisplay_5", "picFinish", 0, 0, 4335, 615,
     "Make sure everything is right.  If it isn't click on Back to make any changes, you cannot "
     "make any changes here.  If everything is okay, click on Finish."},
    {Kind::Label, "lblDisplay_6", "picFinish", 0, 720, 1335, 255, "File to split:"},
    {Kind::ReadOnly, "lblFinishFTS", "picFinish", 0, 960, 4335, 285, ""},
    {Kind::Number, "lblFinishNumbFiles", "picFinish", 0, 1320, 900, 255, ""},
    {Kind::Label, "lblDisplay_24", "picFinish", 960, 1350, 1335, 255, "files will be made."},
    {Kind::Number, "lblFinishNum_1", "picFinish", 0, 1680, 900, 255, ""},
    {Kind::Label, "lblDisplay_23", "picFinish", 960, 1710, 855, 255, "file(s) will be"},
    {Kind::Number, "lblFinishAllsize", "picFinish", 1845, 1680, 1335, 255, ""},
    {Kind::Label, "lblDisplay_22", "picFinish", 3240, 1710, 495, 255, "bytes."},
    {Kind::Label, "lblDisplay_21", "picFinish", 240, 2070, 1620, 255, "And the last file will be"},
    {Kind::Number, "lblFinishLastSize", "picFinish", 1845, 2040, 1335, 255, ""},
    {Kind::Label, "lblDisplay_0", "picFinish", 3240, 2070, 615, 255, "bytes."},
    {Kind::Label, "lblDisplay_2", "picFinish", 0, 2400, 2055, 255, "The files will be named:"},
    {Kind::ReadOnly, "lblFinishName", "picFinish", 0, 2640, 4335, 285, ""},

    {Kind::Page, "picDONE", nullptr, 2040, 120, 4335, 3495, ""},
    {Kind::Label, "lblDone", "picDONE", 0, 0, 975, 255, "Please wait..."},
    {Kind::Label, "lblStatus", "picDONE", 1080, 0, 2535, 255, "file x of x"},
    {Kind::Label, "lblDisplay_3", "picDONE", 0, 360, 1575, 215, "Current file progress:"},
    {Kind::Progress, "prgCurrent", "picDONE", 0, 600, 4335, 285, ""},
    {Kind::Label, "lblDisplay_4", "picDONE", 0, 1080, 1455, 210, "Overall progress:"},
    {Kind::Progress, "prgOverall", "picDONE", 0, 1320, 4335, 285, ""},
    {Kind::Label, "lblDisplay_13", "picDONE", 0, 1800, 4335, 735,
     "Copy all the files that were made to a single folder on the destination computer and run "
     "the .BAT file.  Once you have run the .BAT file, you can delete the source files."},
};

// Rounds to the nearest pixel: 1415 twips give 94.33, so 94. Negative positions work too: -30
// gives -2.
int px(int twips) { return qRound(twips / 15.0); }

}  // namespace

// Works in three stages: the rows become widgets, the members are pointed at them by name, then
// the first state is set. The last stage uses the members, so it has to stay behind the get calls.
// The Qt parents own the widgets and delete them with the window.
void frmMain::buildControls()
{
    QHash<QString, QWidget*> made;
    // Gives null for an unknown name. It holds the hash by reference, so it also sees controls
    // added after this line.
    auto find = [&made](const char* name) { return made.value(QString::fromLatin1(name)); };

    // Row order is also the default tab order and the stacking order, so moving a row changes more
    // than the look of the table.
    for (const Control& c : controls) {
        QWidget* parent = c.page ? find(c.page) : this;
        const QString text = QString::fromUtf8(c.text);
        QWidget* w = nullptr;
        switch (c.kind) {
        case Kind::Page:
            w = new QWidget(parent);
            // The seven pages share one rectangle, so all start hidden and one is shown below. A
            // child hidden explicitly stays hidden when its window is shown.
            w->hide();
            break;
        case Kind::Label:
        case Kind::Heading: {
            auto* l = new QLabel(text, parent);
            l->setWordWrap(true);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // Keeps Qt from guessing at markup; line breaks, as in Label5, still work.
            l->setTextFormat(Qt::PlainText);
            if (c.kind == Kind::Heading) {
                QFont bold = l->font();
                bold.setBold(true);
                l->setFont(bold);
            }
            w = l;
            break;
        }
        case Kind::Number: {
            auto* l = new QLabel(parent);
            l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            l->setMargin(1);
            l->setTextFormat(Qt::PlainText);
            w = l;
            break;
        }
        case Kind::ReadOnly: {
            // A line box still lets the user scroll, select and copy a name that is longer than
            // the box.
            auto* e = new QLineEdit(parent);
            e->setReadOnly(true);
            QPalette p = e->palette();
            // The button colour as background shows that the box takes no typing.
            p.setColor(QPalette::Base, p.color(QPalette::Button));
            e->setPalette(p);
            w = e;
            break;
        }
        case Kind::Text:
            w = new QLineEdit(parent);
            break;
        case Kind::Button: {
            auto* b = new QPushButton(text, parent);
            b->setAutoDefault(true);  // Enter clicks the button that has the focus
            w = b;
            break;
        }
        case Kind::Option:
            // Radio buttons with the same parent exclude each other, so the options of one page
            // form one group: optWin95, optDOS and Option3 to Option5 share a single selection.
            // Giving one of them another parent would split the group.
            w = new QRadioButton(text, parent);
            break;
        case Kind::Separator: {
            auto* f = new QFrame(parent);
            // On the pages the rules start at -2 px and are 293 px wide on a 289 px page, so both
            // ends are cut off and the line runs from edge to edge.
            f->setFrameShape(QFrame::HLine);
            f->setFrameShadow(QFrame::Sunken);
            w = f;
            break;
        }
        case Kind::Progress: {
            auto* b = new QProgressBar(parent);
            b->setRange(0, 100);
            b->setValue(0);
            b->setTextVisible(false);
            w = b;
            break;
        }
        case Kind::Drive:
            w = new divaro::DriveList(platform_, parent);
            break;
        }
        w->setObjectName(QString::fromLatin1(c.name));
        QRect box(px(c.left), px(c.top), px(c.width), px(c.height));
        if (c.kind == Kind::Option) {
            // Some options are lower than the style's round indicator: grow them about
            // their middle so the circle is not cut.
            const int need = w->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, w);
            // optWin95 is 195 twips high, so 13 px. With an 18 px indicator it lacks 5: -5 / 2
            // moves the top up 2 and 6 / 2 the bottom down 3, which makes 18.
            if (box.height() < need)
                box.adjust(0, -(need - box.height()) / 2, 0, (need - box.height() + 1) / 2);
        }
        w->setGeometry(box);
        made.insert(w->objectName(), w);
    }

    // The picture at the left sizes itself to its bitmap inside a sunken border.
    picLogo = new QLabel(this);
    picLogo->setObjectName("picLogo");
    picLogo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picLogo->setLineWidth(2);
    const QPixmap logo(":/divaro/logo.png");
    picLogo->setPixmap(logo);
    // frameWidth() follows the frame style and line width, so it is read after both are set. A 2
    // px frame on each side adds 4 px to the bitmap's width and height.
    const int border = 2 * picLogo->frameWidth();
    picLogo->setGeometry(px(120), px(120), logo.width() + border, logo.height() + border);

    // Takes the wanted type from the member itself. A name that is not in the table, or a widget
    // of another type, leaves the member null without a message, so a row's name and kind and the
    // member's declaration have to change together.
    auto get = [&]<typename T>(T*& member, const char* name) { member = qobject_cast<T*>(find(name)); };
    get(cmdAbout, "cmdAbout");
    get(cmdBack, "cmdBack");
    get(cmdNext, "cmdNext");
    get(cmdCancel, "cmdCancel");
    get(picWelcome, "picWelcome");
    get(picFTSName, "picFTSName");
    get(picFTSOptions, "picFTSOptions");
    get(picFTSScript, "picFTSScript");
    get(picRecombining, "picRecombining");
    get(picFinish, "picFinish");
    get(picDONE, "picDONE");
    get(lblWelcome, "lblWelcome");
    get(txtFTSName, "txtFTSName");
    get(txtFTSScript, "txtFTSScript");
    get(cmdFTSBrowse, "cmdFTSBrowse");
    get(cmdFTSScriptbrowse, "cmdFTSScriptbrowse");
    get(lblFilename, "lblFilename");
    get(txtExact, "txtExact");
    get(lblFilesize, "lblFilesize");
    get(lblExactbytes, "lblExactbytes");
    get(lblNumber, "lblNumber");
    get(lblNumb_1, "lblNumb_1");
    get(lblAllsize, "lblAllsize");
    get(lblLastsize, "lblLastsize");
    get(optDisk, "optDisk");
    get(optExact, "optExact");
    get(optDirect, "optDirect");
    get(drvDirect, "drvDirect");
    get(optWin95, "optWin95");
    get(optDOS, "optDOS");
    get(lblFinishFTS, "lblFinishFTS");
    get(lblFinishName, "lblFinishName");
    get(lblFinishNumbFiles, "lblFinishNumbFiles");
    get(lblFinishNum_1, "lblFinishNum_1");
    get(lblFinishAllsize, "lblFinishAllsize");
    get(lblFinishLastSize, "lblFinishLastSize");
    get(lblDone, "lblDone");
    get(lblStatus, "lblStatus");
    get(prgCurrent, "prgCurrent");
    get(prgOverall, "prgOverall");

    // Initial states beyond the captions.
    picWelcome->show();
    // The welcome page comes first, so there is nothing to go back to.
    cmdBack->hide();
    cmdNext->setDefault(true);
    // The word "is" stands left of the file size; aligned right, it sits next to the figure.
    lblDisplay(1)->setAlignment(Qt::AlignRight | Qt::AlignTop);
    txtExact->setAlignment(Qt::AlignRight);
    // Nine digits reach 999999999, which still fits a signed 32-bit number; ten might not.
    txtExact->setMaxLength(9);
    optDisk->setChecked(true);
    // Matches the choice above: the drive list belongs to optDirect, which is not checked at the
    // start.
    drvDirect->setEnabled(false);
    optWin95->setChecked(true);
    // These three have no member, so they are found by name while the hash still exists. Their
    // rows must keep these names, or find returns null here.
    for (const char* name : {"Option3", "Option4", "Option5"})
        find(name)->setEnabled(false);
    // The copying instructions stay hidden even when the picDONE page is shown, until they are
    // shown themselves.
    lblDisplay(13)->hide();

    // Screen readers name each box by the label beside it.
    lblDisplay(9)->setBuddy(txtFTSName);
    lblDisplay(30)->setBuddy(txtFTSScript);
    lblDisplay(6)->setBuddy(lblFinishFTS);
    lblDisplay(2)->setBuddy(lblFinishName);
    // No caption names this box on its page, so the name is given directly, in the words
    // lblDisplay(6) uses on the finish page.
    lblFilename->setAccessibleName("File to split:");
    // This box and the drive list finish the sentence of their option, so they take its caption as
    // name: "No more than" and "Directly to disks in".
    txtExact->setAccessibleName(optExact->text());
    drvDirect->setAccessibleName(optDirect->text());
}

// Searches all descendants, so labels on the pages are found too, once buildControls has made
// them. The numbers have gaps: there is no lblDisplay_14, and an index without a row gives null.
QLabel* frmMain::lblDisplay(int index) const
{
    return findChild<QLabel*>(QStringLiteral("lblDisplay_%1").arg(index));
}
