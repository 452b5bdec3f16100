// The weather fetch: Button1Click and the progress handlers.
#include "app/Unit1.h"

#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>

#include <exception>

#include "platform/core/AtomicSave.h"
#include "platform/core/Streams.h"
#include "platform/core/Utf8Text.h"
#include "platform/net/AntiFreeze.h"
#include "platform/net/CookieManager.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/EventDispatch.h"
#include "platform/ui/Image.h"

const char* const InformerUrl = "http://informer.meteo-velmirsk.ru/velmirsk/4.png";

// Why a fetch did nothing, for developers: off unless asked for, e.g. with
// QT_LOGGING_RULES="weather.fetch.info=true".
Q_LOGGING_CATEGORY(lcFetch, "weather.fetch", QtWarningMsg)

namespace {

void LogFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const platform::Exception& e) {
        qCInfo(lcFetch, "fetch failed: %s: %s", e.ClassName(), platform::PrintableText(e.Message()).c_str());
    } catch (const std::exception& e) {
        qCInfo(lcFetch, "fetch failed: %s", platform::PrintableText(e.what()).c_str());
    } catch (...) {
        qCInfo(lcFetch, "fetch failed");
    }
}

// One fetch, start to end. Every failure ends it silently for the user and
// leaves what it reached: the recorded directory always, the file (and its
// record as this run's own) only after a successful Get and a complete save
// (a failed save leaves the old file whole), the new picture only after a
// successful load.
void FetchPicture(TForm1& form) noexcept
{
    std::unique_ptr<platform::TMemoryStream> buffer;
    try {
        PictureDirectory = std::filesystem::current_path();
        const std::filesystem::path file = PictureFilePath(PictureDirectory);
        buffer = std::make_unique<platform::TMemoryStream>();
        form.IdHTTP1->Get(InformerUrl, *buffer);
        platform::SaveFileAtomically(file, buffer->Memory(), buffer->Size());
        WrittenPictureFile = file;
        form.Image1->Picture().LoadFromFile(file);
    } catch (...) {
        if (lcFetch().isInfoEnabled()) LogFailure(std::current_exception());
    }
    buffer.reset();
}

}  // namespace

void TForm1::createFetchComponents()
{
    IdHTTP1 = std::make_unique<platform::TIdHTTP>();
    IdHTTP1->OnWorkBegin = [this](platform::TIdHTTP& sender, platform::TWorkMode mode, std::int32_t count) {
        IdHTTP1WorkBegin(sender, mode, count);
    };
    IdHTTP1->OnWork = [this](platform::TIdHTTP& sender, platform::TWorkMode mode, std::int32_t count) {
        IdHTTP1Work(sender, mode, count);
    };
    IdAntiFreeze1 = std::make_unique<platform::TIdAntiFreeze>(platform::DispatchQtEvents);
    IdCookieManager1 = std::make_unique<platform::TIdCookieManager>();

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
}

void TForm1::cancelFetch()
{
    FFetchAgain = false;
    if (IdHTTP1) IdHTTP1->Cancel();
}

void TForm1::Button1Click(QObject*)
{
    // A press while a fetch waits on the network arrives here through the
    // anti-freeze, inside that fetch. The client carries one request at a
    // time, so the running exchange is abandoned and the outer call fetches
    // again once it has unwound.
    if (FFetching) {
        FFetchAgain = true;
        IdHTTP1->Cancel();
        return;
    }
    FFetching = true;
    do {
        FFetchAgain = false;
        FetchPicture(*this);
    } while (FFetchAgain);
    FFetching = false;
}

void TForm1::IdHTTP1WorkBegin(platform::TIdHTTP&, platform::TWorkMode, std::int32_t AWorkCountMax)
{
    // A maximum of 0 (a body read until the server closes) leaves nothing to
    // show. Qt would draw a range of 0 to 0 as a busy indicator, so the bar
    // keeps its range and is emptied instead.
    FWorkWithoutMaximum = AWorkCountMax <= 0;
    if (FWorkWithoutMaximum)
        ProgressBar1->setValue(ProgressBar1->minimum());
    else
        ProgressBar1->setMaximum(AWorkCountMax);
}

void TForm1::IdHTTP1Work(platform::TIdHTTP&, platform::TWorkMode, std::int32_t AWorkCount)
{
    if (!FWorkWithoutMaximum) ProgressBar1->setValue(AWorkCount);
}
