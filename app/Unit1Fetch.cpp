// The weather fetch: Button1Click and the progress handlers.
#include "app/Unit1.h"

#include <QProgressBar>

#include "platform/net/AntiFreeze.h"
#include "platform/net/CookieManager.h"
#include "platform/net/HttpClient.h"

const char* const InformerUrl = "http://informer.meteo-velmirsk.ru/velmirsk/4.png";

void TForm1::createFetchComponents()
{
    IdHTTP1 = std::make_unique<platform::TIdHTTP>();
    IdAntiFreeze1 = std::make_unique<platform::TIdAntiFreeze>();
    IdCookieManager1 = std::make_unique<platform::TIdCookieManager>();
}

void TForm1::cancelFetch() {}

void TForm1::Button1Click(QObject*) {}

void TForm1::IdHTTP1WorkBegin(platform::TIdHTTP&, platform::TWorkMode, std::int32_t AWorkCountMax)
{
    ProgressBar1->setMaximum(AWorkCountMax);
}

void TForm1::IdHTTP1Work(platform::TIdHTTP&, platform::TWorkMode, std::int32_t AWorkCount)
{
    ProgressBar1->setValue(AWorkCount);
}
