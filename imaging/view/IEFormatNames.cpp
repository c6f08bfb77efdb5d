/*
 * Translates the names that the open and save dialogs' file-type lists show for built-in formats
 * into the dialog's language. A fixed table pairs each format's type id with its name in six
 * languages. A lookup returns the translated name only for a built-in entry whose type id matches
 * a row and whose description still equals that row's English name. Any other entry keeps its
 * description.
 */
#include "imaging/view/IEFormatNames.h"

#include "imaging/io/IEFormats.h"
#include "imaging/io/IEIOTypes.h"

namespace {

// One row of the table: the registry type id it answers to, and that format's name in each of the
// six languages.
struct TFormatName {
  int32_t TypeId;
  TIEWordsByLanguage Name;
};

// The English names are the registry's descriptions. Names that are the
// format's own (Portable Network Graphics, JPEG2000, Adobe PDF) stay as
// they are in every language.
const TFormatName kNames[] = {
    {ieftTIFF, {"TIFF Bitmap", "Image TIFF", "TIFF-Bild", "Immagine TIFF", "Imagem TIFF", "Imagen TIFF"}},
    {ieftGIF,
     {"CompuServe Bitmap", "Image GIF CompuServe", "CompuServe-GIF-Bild", "Immagine GIF CompuServe",
      "Imagem GIF CompuServe", "Imagen GIF de CompuServe"}},
    {ieftJPEG, {"JPEG Bitmap", "Image JPEG", "JPEG-Bild", "Immagine JPEG", "Imagem JPEG", "Imagen JPEG"}},
    {ieftPCX,
     {"PaintBrush", "Image PaintBrush", "PaintBrush-Bild", "Immagine PaintBrush", "Imagem PaintBrush",
      "Imagen PaintBrush"}},
    {ieftBMP,
     {"Windows Bitmap", "Image bitmap Windows", "Windows-Bitmap", "Bitmap di Windows", "Mapa de bits do Windows",
      "Mapa de bits de Windows"}},
    {ieftICO,
     {"Windows Icon", "Icône Windows", "Windows-Symbol", "Icona di Windows", "Ícone do Windows",
      "Icono de Windows"}},
    {ieftCUR,
     {"Windows Cursor", "Curseur Windows", "Windows-Mauszeiger", "Cursore di Windows", "Cursor do Windows",
      "Cursor de Windows"}},
    {ieftWMF,
     {"Windows Metafile", "Métafichier Windows", "Windows-Metadatei", "Metafile di Windows",
      "Metaficheiro do Windows", "Metarchivo de Windows"}},
    {ieftEMF,
     {"Enhanced Windows Metafile", "Métafichier Windows amélioré", "Erweiterte Windows-Metadatei",
      "Metafile avanzato di Windows", "Metaficheiro avançado do Windows", "Metarchivo mejorado de Windows"}},
    {ieftTGA, {"Targa Bitmap", "Image Targa", "Targa-Bild", "Immagine Targa", "Imagem Targa", "Imagen Targa"}},
    {ieftWBMP,
     {"Wireless Bitmap", "Image bitmap sans fil", "Wireless-Bitmap", "Bitmap wireless", "Bitmap sem fios",
      "Mapa de bits inalámbrico"}},
    {ieftJ2K,
     {"JPEG2000 Code Stream", "Flux de code JPEG2000", "JPEG2000-Codestream", "Flusso di codice JPEG2000",
      "Fluxo de código JPEG2000", "Flujo de código JPEG2000"}},
    {ieftPS,
     {"PostScript Level 2", "PostScript niveau 2", "PostScript Level 2", "PostScript livello 2",
      "PostScript nível 2", "PostScript nivel 2"}},
    {ieftDCX,
     {"Multipage PCX", "PCX multipage", "Mehrseitiges PCX", "PCX multipagina", "PCX de várias páginas",
      "PCX de varias páginas"}},
    {ieftRAW,
     {"Camera RAW", "RAW d'appareil photo", "Kamera-RAW", "RAW della fotocamera", "RAW de câmara",
      "RAW de cámara"}},
};

}  // namespace

// A linear scan over the table, where all three tests must hold. A built-in ieftTIFF entry
// described as "TIFF Bitmap" gets "TIFF-Bild" in German. The same entry renamed "My TIFF" matches
// no row and falls through. InLanguage gives the English name for languages without a column.
std::string FormatDescription(const TIOFormatEntry& Entry, TMsgLanguage Language) {
  for (const TFormatName& n : kNames)
    if (n.TypeId == Entry.TypeId && Entry.IsBuiltIn && Entry.Description == n.Name.English)
      return InLanguage(n.Name, Language);
  // Reached for formats a program registered, for changed descriptions and for type ids with no
  // row.
  return Entry.Description;
}
