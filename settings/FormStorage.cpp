#include "settings/FormStorage.h"

#include "platform/exception.h"
#include "platform/messages/messages.h"
#include "platform/placement/placement.h"
#include "platform/profile/profile.h"
#include "settings/WindowsCyrillic.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

// Files of an older layout carry a lower number and are not applied.
constexpr int FormVersion = 0;

// The read buffer holds 2048 bytes where a byte is a character; here a character takes up to
// four, and the cut is made by characters.
constexpr int MaxTextLength = 2047;
constexpr win::DWORD ReadBufferSize = 4 * MaxTextLength + 1;

constexpr Qt::WindowStates SizeStates =
    Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

bool IsBlank(QChar C) {
    return C.unicode() <= 32;
}

// Blanks and control characters, not the other white space that QString::trimmed takes.
QString Trimmed(const QString& S) {
    qsizetype First = 0;
    qsizetype Last = S.size();
    while (First < Last && IsBlank(S[First]))
        ++First;
    while (Last > First && IsBlank(S[Last - 1]))
        --Last;
    return S.mid(First, Last - First);
}

QString FirstCharacters(const QString& S, int Count) {
    qsizetype I = 0;
    for (int N = 0; N < Count && I < S.size(); ++N)
        I += S[I].isHighSurrogate() && I + 1 < S.size() && S[I + 1].isLowSurrogate() ? 2 : 1;
    return S.left(I);
}

// Decimal, or hexadecimal after "0x"; a sign may lead. Whatever does not fit 32 bits is no
// integer.
std::optional<int> ToInteger(QStringView S) {
    bool Negative = false;
    if (!S.isEmpty() && (S.front() == u'-' || S.front() == u'+')) {
        Negative = S.front() == u'-';
        S = S.mid(1);
    }
    int Base = 10;
    if (S.size() > 2 && S[0] == u'0' && (S[1] == u'x' || S[1] == u'X')) {
        Base = 16;
        S = S.mid(2);
    }
    if (S.isEmpty())
        return std::nullopt;
    std::int64_t Value = 0;
    for (QChar C : S) {
        const int Digit = C.isDigit() && C.unicode() < 128 ? C.unicode() - u'0'
                          : Base == 16 && C.toLower() >= u'a' && C.toLower() <= u'f'
                              ? C.toLower().unicode() - u'a' + 10
                              : -1;
        if (Digit < 0 || Digit >= Base)
            return std::nullopt;
        Value = Value * Base + Digit;
        if (Value > std::int64_t{std::numeric_limits<int>::max()} + 1)
            return std::nullopt;
    }
    if (Negative)
        Value = -Value;
    if (Value < std::numeric_limits<int>::min() || Value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(Value);
}

// The words of a position, at every run of spaces and commas.
QList<QStringView> Words(const QString& S) {
    QList<QStringView> Out;
    qsizetype I = 0;
    while (I < S.size()) {
        while (I < S.size() && (S[I] == u' ' || S[I] == u','))
            ++I;
        const qsizetype Start = I;
        while (I < S.size() && S[I] != u' ' && S[I] != u',')
            ++I;
        if (I > Start)
            Out.append(QStringView(S).mid(Start, I - Start));
    }
    return Out;
}

win::LONG Word(const QList<QStringView>& Words, qsizetype Index, std::int64_t Default) {
    if (Index < Words.size())
        if (std::optional<int> V = ToInteger(Words[Index]))
            return *V;
    return static_cast<win::LONG>(Default);
}

win::LONG Sum(win::LONG A, std::int64_t B) {
    return static_cast<win::LONG>(std::clamp<std::int64_t>(
        A + B, std::numeric_limits<win::LONG>::min(), std::numeric_limits<win::LONG>::max()));
}

// The profile functions read a value back with one pair of enclosing quotation marks taken
// off: a text that has such a pair of its own gets one more.
QString Quoted(const QString& Text) {
    if (!Text.isEmpty() && (Text.front() == u'"' || Text.front() == u'\'') &&
        Text.back() == Text.front())
        return u'"' + Text + u'"';
    return Text;
}

QByteArray Quoted(const QByteArray& Text) {
    if (!Text.isEmpty() && (Text.front() == '"' || Text.front() == '\'') &&
        Text.back() == Text.front())
        return '"' + Text + '"';
    return Text;
}

// The program writes UTF-8; a value that is no UTF-8 comes from a Windows station, whose file
// holds its ANSI code page, the Cyrillic one where these texts are typed.
QString Decoded(const QByteArray& Bytes) {
    return IsUtf8(Bytes) ? QString::fromUtf8(Bytes) : FromWindowsCyrillic(Bytes);
}

QByteArray TrimmedBytes(const QByteArray& S) {
    qsizetype First = 0;
    qsizetype Last = S.size();
    while (First < Last && static_cast<unsigned char>(S[First]) <= 32)
        ++First;
    while (Last > First && static_cast<unsigned char>(S[Last - 1]) <= 32)
        --Last;
    return S.mid(First, Last - First);
}

// Taken once, as the program's screen object does at start-up.
int ScreenPixelsPerInch() {
    static const int PixelsPerInch = [] {
        win::HDC DC = win::GetDC(nullptr);
        const int N = win::GetDeviceCaps(DC, win::LOGPIXELSY);
        win::ReleaseDC(nullptr, DC);
        return N;
    }();
    return PixelsPerInch;
}

// MinMaxPos and NormPos are stored once for each screen size.
QString ScreenSize() {
    return QStringLiteral("(%1x%2)")
        .arg(win::GetSystemMetrics(win::SM_CXSCREEN))
        .arg(win::GetSystemMetrics(win::SM_CYSCREEN));
}

// The settings file for one reading or save. Releasing it asks the profile functions to flush
// their cache, so that nothing holds the file between operations.
class TIniFile {
public:
    TIniFile(const QString& FileName, const QString& Section)
        : FFileName(FileName.toUtf8()), FSection(Section.toUtf8()) {}
    ~TIniFile() {
        win::WritePrivateProfileStringA(nullptr, nullptr, nullptr, FFileName.constData());
    }
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    // Default when the key is absent.
    QByteArray ReadBytes(const QString& Key, const QString& Default) const {
        QByteArray Buffer(ReadBufferSize, '\0');
        const win::DWORD N = win::GetPrivateProfileStringA(
            FSection.constData(), Key.toUtf8().constData(), Default.toUtf8().constData(),
            Buffer.data(), ReadBufferSize, FFileName.constData());
        Buffer.truncate(std::min<qsizetype>(N, Buffer.size()));
        return Buffer;
    }

    QString ReadString(const QString& Key, const QString& Default) const {
        return Decoded(ReadBytes(Key, Default));
    }

    // Absent, empty, or no integer: nothing.
    std::optional<int> ReadInteger(const QString& Key) const {
        return ToInteger(ReadString(Key, QString()));
    }

    // The key with the screen size, or the plain key when that is absent or empty.
    std::optional<QString> ReadPosition(const QString& Key) const {
        QString Value = ReadString(Key + ScreenSize(), QString());
        if (Value.isEmpty())
            Value = ReadString(Key, QString());
        if (Value.isEmpty())
            return std::nullopt;
        return Value;
    }

    void WriteString(const QString& Key, const QString& Value) const {
        WriteBytes(Key, Value.toUtf8());
    }

    void WriteBytes(const QString& Key, const QByteArray& Value) const {
        if (!win::WritePrivateProfileStringA(FSection.constData(), Key.toUtf8().constData(),
                                             Value.constData(), FFileName.constData()))
            throw win::Exception("Unable to write to " + FFileName.toStdString());
    }

    void WriteInteger(const QString& Key, int Value) const {
        WriteString(Key, QString::number(Value));
    }

private:
    QByteArray FFileName;
    QByteArray FSection;
};

QString Position(win::LONG A, win::LONG B, win::LONG C, win::LONG D) {
    return QStringLiteral("%1,%2,%3,%4").arg(A).arg(B).arg(C).arg(D);
}

void ReadPlacement(win::TForm& Form, const TIniFile& File) {
    win::WINDOWPLACEMENT P{};
    P.length = sizeof P;
    if (!win::GetWindowPlacement(Form.Handle(), &P))
        return;
    if (!Form.isVisible())
        P.showCmd = win::SW_HIDE; // moved, not shown
    if (std::optional<int> Flags = File.ReadInteger(QStringLiteral("Flags")))
        P.flags = static_cast<win::UINT>(*Flags);
    bool Found = false;
    if (std::optional<QString> V = File.ReadPosition(QStringLiteral("MinMaxPos"))) {
        const QList<QStringView> W = Words(*V);
        P.ptMinPosition = {Word(W, 0, 0), Word(W, 1, 0)};
        P.ptMaxPosition = {Word(W, 2, 0), Word(W, 3, 0)};
        Found = true;
    }
    const win::RECT Current = P.rcNormalPosition;
    if (std::optional<QString> V = File.ReadPosition(QStringLiteral("NormPos"))) {
        const QList<QStringView> W = Words(*V);
        P.rcNormalPosition = {Word(W, 0, Current.left), Word(W, 1, Current.top),
                              Word(W, 2, Current.right), Word(W, 3, Current.bottom)};
        Found = true;
    }
    if (!Found ||
        File.ReadInteger(QStringLiteral("PixelsPerInch")).value_or(ScreenPixelsPerInch()) !=
            ScreenPixelsPerInch())
        return;
    // A stored size never changes a window of fixed size.
    if (Form.minimumSize() == Form.maximumSize()) {
        P.rcNormalPosition.right =
            Sum(P.rcNormalPosition.left, std::int64_t{Current.right} - Current.left);
        P.rcNormalPosition.bottom =
            Sum(P.rcNormalPosition.top, std::int64_t{Current.bottom} - Current.top);
    }
    win::SetWindowPlacement(Form.Handle(), &P);
}

void ReadState(win::TForm& Form, const TIniFile& File, bool FirstReading) {
    Qt::WindowStates State = Form.windowState() & ~SizeStates;
    switch (File.ReadInteger(QStringLiteral("ShowCmd")).value_or(0)) {
    case 2:
    case 6:
    case 7:
        // Normal until the application minimises; the tray then takes the window.
        if (FirstReading)
            win::PostMessage(win::Application->Handle(), win::WM_SYSCOMMAND, win::SC_MINIMIZE, 0);
        break;
    case 3:
        State |= Qt::WindowMaximized;
        break;
    default:
        break;
    }
    if (State == Form.windowState())
        return;
    if (!Form.isVisible())
        Form.setWindowState(State);
    else if ((State & Qt::WindowMaximized) != 0)
        Form.showMaximized();
    else
        Form.showNormal();
}

} // namespace

TFormStorage::TFormStorage(win::TForm* AOwner)
    : TComponent(AOwner), FForm(AOwner),
      FIniFileName(DefaultIniFileName(QCoreApplication::applicationFilePath())),
      FIniSection(AOwner->objectName()) {
    FHooks.BeforeShow = [this] { LoadSettings(); };
    FHooks.CloseAllowed = [this] { SaveSettings(false); };
    FHooks.Destroying = [this] {
        if (!FSettingsSaved)
            SaveSettings(true);
    };
    AOwner->AddHooks(&FHooks);
    // Qt's counterpart of the query that Windows sends at log-off and shut-down. The session
    // ends without closing the window (Qt 6 closes none), and the program may be killed after,
    // without any destruction: this is the save that counts then. aboutToQuit would come too
    // late for that and again after every ordinary close.
    if (auto* App = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        FSessionEnd = QObject::connect(App, &QGuiApplication::commitDataRequest, AOwner,
                                       [this] { SessionEnding(); });
}

TFormStorage::~TFormStorage() {
    MarkDestroying();
    QObject::disconnect(FSessionEnd);
    if (FForm)
        FForm->RemoveHooks(&FHooks);
}

QString TFormStorage::DefaultIniFileName(const QString& ProgramFile) {
    QString Name = QFileInfo(ProgramFile).fileName();
    // A leading dot makes a hidden file on Linux, not an extension.
    const qsizetype Dot = Name.lastIndexOf(u'.');
    if (Dot > 0)
        Name.truncate(Dot);
    return Name + QStringLiteral(".INI");
}

std::vector<TFormStorage::TStoredProp> TFormStorage::StoredControls() const {
    std::vector<TStoredProp> Out;
    for (const QString& Line : FStoredProps) {
        const QString Entry = Line.trimmed();
        const qsizetype Dot = Entry.indexOf(u'.');
        if (Dot <= 0 || Dot + 1 >= Entry.size())
            continue;
        const QString Name = Entry.left(Dot);
        const QString Property = Entry.mid(Dot + 1);
        QObject* Control = FForm->findChild<QObject*>(Name);
        if (Control == nullptr)
            continue;
        // "Text" is Qt's "text"; a combo box holds its text as "currentText".
        QByteArray QtName = (Property.left(1).toLower() + Property.mid(1)).toUtf8();
        if (Control->metaObject()->indexOfProperty(QtName.constData()) < 0 && QtName == "text")
            QtName = "currentText";
        if (Control->metaObject()->indexOfProperty(QtName.constData()) < 0)
            continue;
        Out.push_back({Control, QtName, Name + u'_' + Property});
    }
    return Out;
}

void TFormStorage::LoadSettings() {
    if (!FForm)
        return;
    try {
        ReadSettings();
    } catch (const std::exception& E) {
        win::Application->ShowException(E);
    }
}

void TFormStorage::ReadSettings() {
    // A stored minimised state sends the program to the tray at start-up only: each return
    // from the tray is a showing too, and would otherwise go straight back.
    const bool FirstReading = !FSettingsLoaded;
    FSettingsSaved = false;
    FKeptValues.clear();
    {
        TIniFile File(FIniFileName, FIniSection);
        if (File.ReadInteger(QStringLiteral("FormVersion")).value_or(0) >= FormVersion) {
            ReadPlacement(*FForm, File);
            ReadState(*FForm, File, FirstReading);
            for (const TStoredProp& S : StoredControls()) {
                const QString Current = S.Control->property(S.Property.constData()).toString();
                const QByteArray Stored = File.ReadBytes(S.Key, Current);
                const QString Value = Trimmed(FirstCharacters(Decoded(Stored), MaxTextLength));
                try {
                    S.Control->setProperty(S.Property.constData(), Value);
                } catch (const std::exception&) {
                    // A text that cannot be set leaves the box as it was; the next is still read.
                }
                // Written back byte for byte while the box still shows what was read: a
                // translation into UTF-8 would make the file useless to the Windows station.
                if (!IsUtf8(Stored))
                    FKeptValues[S.Key] = {S.Control->property(S.Property.constData()).toString(),
                                          TrimmedBytes(Stored)};
            }
        }
        FSettingsLoaded = true;
    }

    // Placed by the desktop, not by the record read: the next save writes this one.
    win::WINDOWPLACEMENT P{};
    P.length = sizeof P;
    if (win::GetWindowPlacement(FForm->Handle(), &P)) {
        if (!FForm->isVisible())
            P.showCmd = win::SW_HIDE;
        // The border of a window of fixed size.
        P.ptMaxPosition = {-win::GetSystemMetrics(win::SM_CXBORDER),
                           -win::GetSystemMetrics(win::SM_CYBORDER)};
        win::SetWindowPlacement(FForm->Handle(), &P);
    }
}

void TFormStorage::SaveSettings(bool AtDestroy) {
    if (!FForm || !FSettingsLoaded)
        return;
    try {
        WriteSettings(AtDestroy);
    } catch (const std::exception& E) {
        win::Application->ShowException(E);
    }
}

void TFormStorage::WriteSettings(bool AtDestroy) {
    TIniFile File(FIniFileName, FIniSection);
    File.WriteInteger(QStringLiteral("FormVersion"), FormVersion);

    win::WINDOWPLACEMENT P{};
    P.length = sizeof P;
    win::GetWindowPlacement(FForm->Handle(), &P);
    // In the tray the window is hidden, not minimised: the application is.
    if (win::IsIconic(win::Application->Handle()))
        P.showCmd = win::SW_SHOWMINIMIZED;
    File.WriteInteger(QStringLiteral("Flags"), static_cast<int>(P.flags));
    File.WriteInteger(QStringLiteral("ShowCmd"), static_cast<int>(P.showCmd));
    File.WriteInteger(QStringLiteral("PixelsPerInch"), ScreenPixelsPerInch());
    const QString Size = ScreenSize();
    const QString MinMax =
        Position(P.ptMinPosition.x, P.ptMinPosition.y, P.ptMaxPosition.x, P.ptMaxPosition.y);
    File.WriteString(QStringLiteral("MinMaxPos") + Size, MinMax);
    File.WriteString(QStringLiteral("MinMaxPos"), MinMax);
    const win::RECT& R = P.rcNormalPosition;
    const QString Normal = Position(R.left, R.top, R.right, R.bottom);
    File.WriteString(QStringLiteral("NormPos") + Size, Normal);
    File.WriteString(QStringLiteral("NormPos"), Normal);
    File.WriteString(QStringLiteral("Visible"),
                     AtDestroy ? QStringLiteral("1") : QStringLiteral("0"));

    for (const TStoredProp& S : StoredControls()) {
        QString Text = Trimmed(S.Control->property(S.Property.constData()).toString());
        // An entry is one line: a line break inside the text is written as the blank that the
        // box shows in its place.
        Text.replace(u'\r', u' ').replace(u'\n', u' ');
        const auto Kept = FKeptValues.find(S.Key);
        if (Kept != FKeptValues.end() &&
            Trimmed(Kept->second.Text).replace(u'\r', u' ').replace(u'\n', u' ') == Text)
            File.WriteBytes(S.Key, Quoted(Kept->second.Bytes));
        else
            File.WriteString(S.Key, Quoted(Text));
    }
    FSettingsSaved = true;
}

void TFormStorage::SessionEnding() {
    if (!FForm)
        return;
    bool Allowed = false;
    win::CallHandler([&] { Allowed = FForm->CloseQuery(); });
    if (Allowed)
        SaveSettings(false);
}
