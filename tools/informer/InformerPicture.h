// The informer picture for Вельмирск: city name, date, a weather sign and a
// temperature on a rounded panel with a transparent margin, 120 x 150 pixels,
// as a PNG written by Qt's own PNG writer.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QImage>

QImage DrawInformerPicture(const QDate& date);
QByteArray InformerPng(const QDate& date);
