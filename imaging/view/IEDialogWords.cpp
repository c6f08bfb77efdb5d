/*
 * Keeps the words of the image dialogs in one table, with a row per language and a column per word
 * index, and answers lookups of a word, of a short per-language text and of the user's language.
 * The table is built once, on the first call that touches it: every row starts as English, five
 * languages then get whole rows, and the others get a few translated words each. SetDialogWord
 * writes into the same table, so its changes outlive the build and every later GetDialogWord sees
 * them. A lookup made with msSystem goes to the row of the user's locale, as SystemMsgLanguage
 * maps it.
 */
#include "imaging/view/IEDialogWords.h"

#include <array>
#include <utility>

#include "platform/Locale.h"

namespace {

using TWordRow = std::array<std::string, kDialogWordCount>;
using TWordTable = std::array<TWordRow, kMsgLanguageCount>;

// Declared here so that Table can call it; its definition follows the word arrays it copies from.
TWordTable BuildTable();

// Built on first use, so that a dialog made before the library's start-up
// code ran still finds its words.
TWordTable& Table() {
  // A function-local static is initialized once, on the first call, and C++ runs that
  // initialization once even when threads race to reach it; every caller then shares, and may
  // change, this one table.
  static TWordTable table = BuildTable();
  return table;
}

// The row every language starts from in BuildTable, and the fallback GetDialogWord gives for an
// empty word. A word's position in this list is its index everywhere else, such as 125 for the
// video entry and 131 and 132 for the "all" entries that BuildImageFilter asks for.
const char* const kEnglish[kDialogWordCount] = {
    "Preview", "Original", "Result", "OK", "Cancel", "Lock preview", "Copy Result to Original",
    "Contrast", "Brightness", "Hue", "Saturation", "Value", "Base color", "New color",
    "Luminosity", "Red", "Green", "Blue", "Filter values", "Presets", "Divisor", "Load", "Save",
    "Equalization", "Threshold", "Equalize", "Histogram", "Gray", "Light", "Left", "Top", "Width",
    "Height", "Color", "Original image quantity", "Lens", "Refraction", "Parameters Preview",
    "Quality", "DCT method", "Smoothing factor", "Gray scale", "Optimal Huffman", "Original size",
    "Compressed size", "Advanced", "Progressive", "Compression", "Image index", "Photometric",
    "Scanned document info", "Name", "Description", "Page name", "Page number", "of",
    "Horiz. Position (inch)", "Vert. Position (inch)", "Colors", "Transparent",
    "Transparent color", "Interlaced", "Background", "Horiz. Position", "Vert. Position",
    "Delay time", "Filter", "Wave", "Amplitude", "Wave length", "Phase", "Reflective",
    "User filter", "Morphing filters", "Window size", "Maximum", "Minimum", "Opening", "Closing",
    "Rotate", "Flip", "Horizontal", "Vertical", "Frequency domain image",
    "Select the region to clean", "Clear", "Reset", "Animate", "Load filter", "Save filter",
    "Bump map", "Print", "Margins", "inches", "Right", "Bottom", "Position", "Size", "Normal",
    "Fit to page", "Stretch to page", "Specified size", "Gamma correction", "Value",
    "Print Setup", "Left Margin", "Top Margin", "Right Margin", "Bottom Margin", "Location/size",
    "Top Left", "Top Center", "Top Right", "Center Left", "Center", "Center Right", "Bottom Left",
    "Bottom Center", "Bottom Right", "Close", "Apply", "Measure Units", "Units", "Rate",
    "All graphics", "Video for Windows", "File", "Mem",
    "Automatically updates your preview with the changes you have selected", "Print All",
    "Print Selected", "Common Graphic Files", "All Files"};


// The whole rows of the languages the program speaks.
const char* const kItalian[kDialogWordCount] = {
    "Anteprima", "Originale", "Risultato", "OK", "Annulla", "Anteprima automatica",
    "Copia il risultato nell'originale", "Contrasto", "Luminosità", "Tonalità", "Saturazione", "Valore",
    "Colore di base", "Nuovo colore", "Luminanza", "Rosso", "Verde", "Blu", "Valori del filtro",
    "Preimpostazioni", "Divisore", "Carica", "Salva", "Equalizzazione", "Soglia", "Equalizza",
    "Istogramma", "Grigio", "Luce", "Sinistra", "Alto", "Larghezza", "Altezza", "Colore",
    "Quantità dell'immagine originale", "Lente", "Rifrazione", "Anteprima parametri", "Qualità",
    "Metodo DCT", "Fattore di smussatura", "Scala di grigi", "Huffman ottimale", "Dimensione originale",
    "Dimensione compressa", "Avanzate", "Progressivo", "Compressione", "Indice immagine", "Fotometria",
    "Documento acquisito", "Nome", "Descrizione", "Nome pagina", "Numero pagina", "di",
    "Posizione orizz. (pollici)", "Posizione vert. (pollici)", "Colori", "Trasparente",
    "Colore trasparente", "Interlacciato", "Sfondo", "Posizione orizz.", "Posizione vert.", "Ritardo",
    "Filtro", "Onda", "Ampiezza", "Lunghezza d'onda", "Fase", "Riflettente", "Filtro personalizzato",
    "Filtri morfologici", "Dimensione finestra", "Massimo", "Minimo", "Apertura", "Chiusura", "Ruota",
    "Capovolgi", "Orizzontale", "Verticale", "Immagine nel dominio della frequenza",
    "Selezionare l'area da pulire", "Cancella", "Reimposta", "Anima", "Carica filtro", "Salva filtro",
    "Mappa di rilievo", "Stampa", "Margini", "pollici", "Destra", "Basso", "Posizione", "Dimensione",
    "Normale", "Adatta alla pagina", "Estendi alla pagina", "Dimensione specificata",
    "Correzione gamma", "Valore", "Imposta stampa", "Margine sinistro", "Margine superiore",
    "Margine destro", "Margine inferiore", "Posizione/dimensione", "In alto a sinistra",
    "In alto al centro", "In alto a destra", "Al centro a sinistra", "Centro", "Al centro a destra",
    "In basso a sinistra", "In basso al centro", "In basso a destra", "Chiudi", "Applica",
    "Unità di misura", "Unità", "Tasso", "Tutte le immagini", "Video per Windows", "File", "Mem",
    "Aggiorna automaticamente l'anteprima con le modifiche scelte", "Stampa tutto", "Stampa selezione",
    "File grafici comuni", "Tutti"};

// A whole row replaces every word of its language, so a word that stays English must still be
// written out, as the Spanish, French and Portuguese rows do with "File" at index 126.
const char* const kGerman[kDialogWordCount] = {
    "Vorschau", "Original", "Ergebnis", "OK", "Abbrechen", "Automatische Vorschau",
    "Ergebnis ins Original kopieren", "Kontrast", "Helligkeit", "Farbton", "Sättigung", "Wert",
    "Grundfarbe", "Neue Farbe", "Luminanz", "Rot", "Grün", "Blau", "Filterwerte", "Vorgaben", "Teiler",
    "Laden", "Speichern", "Ausgleich", "Schwellenwert", "Ausgleichen", "Histogramm", "Grau", "Licht",
    "Links", "Oben", "Breite", "Höhe", "Farbe", "Menge des Originalbilds", "Linse", "Brechung",
    "Parametervorschau", "Qualität", "DCT-Methode", "Glättungsfaktor", "Graustufen",
    "Huffman optimieren", "Originalgröße", "Komprimierte Größe", "Erweitert", "Progressiv",
    "Komprimierung", "Bildindex", "Photometrie", "Gescanntes Dokument", "Name", "Beschreibung",
    "Seitenname", "Seitennummer", "von", "Horiz. Position (Zoll)", "Vert. Position (Zoll)", "Farben",
    "Transparent", "Transparente Farbe", "Zeilensprung", "Hintergrund", "Horiz. Position",
    "Vert. Position", "Verzögerung", "Filter", "Welle", "Amplitude", "Wellenlänge", "Phase",
    "Spiegelnd", "Benutzerfilter", "Morphologische Filter", "Fenstergröße", "Maximum", "Minimum",
    "Öffnung", "Schließung", "Drehen", "Spiegeln", "Horizontal", "Vertikal", "Bild im Frequenzraum",
    "Den zu bereinigenden Bereich auswählen", "Löschen", "Zurücksetzen", "Animieren", "Filter laden",
    "Filter speichern", "Bump-Map", "Drucken", "Ränder", "Zoll", "Rechts", "Unten", "Position", "Größe",
    "Normal", "An Seite anpassen", "Auf Seite strecken", "Angegebene Größe", "Gammakorrektur", "Wert",
    "Druckeinrichtung", "Linker Rand", "Oberer Rand", "Rechter Rand", "Unterer Rand", "Position/Größe",
    "Oben links", "Oben Mitte", "Oben rechts", "Mitte links", "Mitte", "Mitte rechts", "Unten links",
    "Unten Mitte", "Unten rechts", "Schließen", "Übernehmen", "Maßeinheiten", "Einheiten", "Rate",
    "Alle Bilder", "Video für Windows", "Datei", "RAM",
    "Aktualisiert die Vorschau automatisch mit den gewählten Änderungen", "Alles drucken",
    "Auswahl drucken", "Allgemeine Bilddateien", "Alle Dateien"};

const char* const kSpanish[kDialogWordCount] = {
    "Vista Previa", "Original", "Resultado", "Aceptar", "Cancelar", "Vista previa automática",
    "Copiar el resultado al original", "Contraste", "Brillo", "Tono", "Saturación", "Valor",
    "Color base", "Color nuevo", "Luminosidad", "Rojo", "Verde", "Azul", "Valores del filtro",
    "Ajustes predefinidos", "Divisor", "Cargar", "Guardar", "Ecualización", "Umbral", "Ecualizar",
    "Histograma", "Gris", "Luz", "Izquierda", "Arriba", "Ancho", "Alto", "Color",
    "Cantidad de la imagen original", "Lente", "Refracción", "Vista previa de los parámetros",
    "Calidad", "Método DCT", "Factor de suavizado", "Escala de grises", "Huffman óptimo",
    "Tamaño original", "Tamaño comprimido", "Avanzados", "Progresivo", "Compresión", "Índice de imagen",
    "Fotometría", "Documento escaneado", "Nombre", "Descripción", "Nombre de página",
    "Número de página", "de", "Posición horiz. (pulgadas)", "Posición vert. (pulgadas)", "Colores",
    "Transparente", "Color transparente", "Entrelazado", "Fondo", "Posición horiz.", "Posición vert.",
    "Retardo", "Filtro", "Onda", "Amplitud", "Longitud de onda", "Fase", "Reflectante",
    "Filtro personalizado", "Filtros morfológicos", "Tamaño de ventana", "Máximo", "Mínimo", "Apertura",
    "Cierre", "Girar", "Voltear", "Horizontal", "Vertical", "Imagen en el dominio de la frecuencia",
    "Seleccione la región que desea limpiar", "Borrar", "Restablecer", "Animar", "Cargar filtro",
    "Guardar filtro", "Mapa de relieve", "Imprimir", "Márgenes", "pulgadas", "Derecha", "Abajo",
    "Posición", "Tamaño", "Normal", "Ajustar a la página", "Estirar a la página", "Tamaño especificado",
    "Corrección gamma", "Valor", "Configurar impresión", "Margen izquierdo", "Margen superior",
    "Margen derecho", "Margen inferior", "Posición/tamaño", "Arriba a la izquierda",
    "Arriba en el centro", "Arriba a la derecha", "Centro a la izquierda", "Centro",
    "Centro a la derecha", "Abajo a la izquierda", "Abajo en el centro", "Abajo a la derecha", "Cerrar",
    "Aplicar", "Unidades de medida", "Unidades", "Tasa", "Todas las imágenes", "Vídeo para Windows",
    "File", "Mem.", "Actualiza automáticamente la vista previa con los cambios elegidos",
    "Imprimir todo", "Imprimir selección", "Archivos de imagen comunes", "Todos los archivos"};

const char* const kFrench[kDialogWordCount] = {
    "Prévisualisation", "Original", "Résultat", "OK", "Annuler", "Aperçu automatique",
    "Copier le résultat dans l'original", "Contraste", "Luminosité", "Teinte", "Saturation", "Valeur",
    "Couleur de base", "Nouvelle couleur", "Luminance", "Rouge", "Vert", "Bleu", "Valeurs du filtre",
    "Préréglages", "Diviseur", "Charger", "Enregistrer", "Égalisation", "Seuil", "Égaliser",
    "Histogramme", "Gris", "Lumière", "Gauche", "Haut", "Largeur", "Hauteur", "Couleur",
    "Quantité de l'image d'origine", "Lentille", "Réfraction", "Aperçu des paramètres", "Qualité",
    "Méthode DCT", "Facteur de lissage", "Niveaux de gris", "Huffman optimal", "Taille d'origine",
    "Taille compressée", "Avancé", "Progressif", "Compression", "Index de l'image", "Photométrie",
    "Document numérisé", "Nom", "Description", "Nom de la page", "Numéro de page", "sur",
    "Position horiz. (pouces)", "Position vert. (pouces)", "Couleurs", "Transparent",
    "Couleur transparente", "Entrelacé", "Arrière-plan", "Position horiz.", "Position vert.", "Délai",
    "Filtre", "Onde", "Amplitude", "Longueur d'onde", "Phase", "Réfléchissant", "Filtre personnalisé",
    "Filtres morphologiques", "Taille de la fenêtre", "Maximum", "Minimum", "Ouverture", "Fermeture",
    "Rotation", "Retourner", "Horizontal", "Vertical", "Image du domaine fréquentiel",
    "Sélectionnez la zone à nettoyer", "Effacer", "Réinitialiser", "Animer", "Charger un filtre",
    "Enregistrer le filtre", "Placage de relief", "Imprimer", "Marges", "pouces", "Droite", "Bas",
    "Position", "Taille", "Normale", "Ajuster à la page", "Étirer sur la page", "Taille spécifiée",
    "Correction gamma", "Valeur", "Configuration de l'impression", "Marge gauche", "Marge supérieure",
    "Marge droite", "Marge inférieure", "Emplacement/taille", "En haut à gauche", "En haut au centre",
    "En haut à droite", "Au centre à gauche", "Centre", "Au centre à droite", "En bas à gauche",
    "En bas au centre", "En bas à droite", "Fermer", "Appliquer", "Unités de mesure", "Unités", "Taux",
    "Toutes les images", "Vidéo pour Windows", "File", "Mém.",
    "Met à jour l'aperçu automatiquement avec les modifications choisies", "Tout imprimer",
    "Imprimer la sélection", "Fichiers image courants", "Tous les fichiers"};

const char* const kPortuguese[kDialogWordCount] = {
    "Visualizar", "Original", "Resultado", "OK", "Cancelar", "Pré-visualização automática",
    "Copiar o resultado para o original", "Contraste", "Brilho", "Matiz", "Saturação", "Valor",
    "Cor base", "Nova cor", "Luminosidade", "Vermelho", "Verde", "Azul", "Valores do filtro",
    "Predefinições", "Divisor", "Carregar", "Guardar", "Equalização", "Limiar", "Equalizar",
    "Histograma", "Cinzento", "Luz", "Esquerda", "Cima", "Largura", "Altura", "Cor",
    "Quantidade da imagem original", "Lente", "Refração", "Pré-visualização dos parâmetros",
    "Qualidade", "Método DCT", "Fator de suavização", "Escala de cinzentos", "Huffman ótimo",
    "Tamanho original", "Tamanho comprimido", "Avançados", "Progressivo", "Compressão",
    "Índice da imagem", "Fotometria", "Documento digitalizado", "Nome", "Descrição", "Nome da página",
    "Número da página", "de", "Posição horiz. (polegadas)", "Posição vert. (polegadas)", "Cores",
    "Transparente", "Cor transparente", "Entrelaçado", "Fundo", "Posição horiz.", "Posição vert.",
    "Atraso", "Filtro", "Onda", "Amplitude", "Comprimento de onda", "Fase", "Refletor",
    "Filtro personalizado", "Filtros morfológicos", "Tamanho da janela", "Máximo", "Mínimo", "Abertura",
    "Fecho", "Rodar", "Inverter", "Horizontal", "Vertical", "Imagem no domínio da frequência",
    "Selecione a região a limpar", "Limpar", "Repor", "Animar", "Carregar filtro", "Guardar filtro",
    "Mapa de relevo", "Imprimir", "Margens", "polegadas", "Direita", "Baixo", "Posição", "Tamanho",
    "Normal", "Ajustar à página", "Esticar à página", "Tamanho especificado", "Correção de gama",
    "Valor", "Configurar impressão", "Margem esquerda", "Margem superior", "Margem direita",
    "Margem inferior", "Posição/tamanho", "Superior esquerdo", "Superior central", "Superior direito",
    "Centro esquerdo", "Centro", "Centro direito", "Inferior esquerdo", "Inferior central",
    "Inferior direito", "Fechar", "Aplicar", "Unidades de medida", "Unidades", "Taxa",
    "Todas as imagens", "Vídeo para Windows", "File", "Mem.",
    "Atualiza automaticamente a pré-visualização com as alterações escolhidas", "Imprimir tudo",
    "Imprimir seleção", "Ficheiros de imagem comuns", "Todos os ficheiros"};

// One translated word: Index is its position in the English row, and Text replaces the English
// word there.
struct TWord {
  uint8_t Index;
  // BuildTable copies from this pointer only when the table is first built, so it must point at
  // text that lives that long, as these literals do.
  const char* Text;
};

// The translated words of a row; every other word of the row stays English.
struct TRowWords {
  // The row of the table that receives the words.
  TMsgLanguage Language;
  // The pairs written into that row, in order, so an index listed twice keeps its last text.
  std::initializer_list<TWord> Words;
};

// The other rows' words: 0 (preview), 1, 2, 3, 4 (buttons), 21, 22 (load,
// save), 45 (advanced), 58 (colours), 87 (animate), 119, 120 (close, apply),
// 126, 127 (file and memory size), 131, 132 (the "all" file types).
const TRowWords kRows[] = {
    {msGreek,
     {{0, "Προεπισκόπηση"}, {1, "Αρχική"}, {2, "Αποτέλεσμα"}, {3, "OK"}, {4, "Άκυρο"},
      {21, "Φόρτωση"}, {22, "Αποθήκευση"}, {45, "Για προχωρημένους"}, {58, "Χρώματα"},
      {87, "Κίνηση"}, {119, "Κλείσιμο"}, {120, "Εφαρμογή"}, {126, "Αρχείο"}, {127, "Μνήμη"},
      {131, "Κοινά αρχεία γραφικών"}, {132, "Όλα τα αρχεία"}}},
    {msRussian,
     {{0, "Просмотр"}, {1, "Оригинал"}, {2, "Результат"}, {3, "OK"}, {4, "Отмена"},
      {21, "Загрузить"}, {22, "Сохранить"}, {45, "Дополнительно"}, {58, "Цветов"},
      {87, "Анимация"}, {119, "Закрыть"}, {120, "Применить"}, {126, "Файл"}, {127, "Память"},
      {131, "Графические файлы"}, {132, "Все файлы"}}},
    {msDutch,
     {{0, "Voorbeeld"}, {1, "Origineel"}, {2, "Resultaat"}, {3, "OK"}, {4, "Annuleren"},
      {21, "Laden"}, {22, "Opslaan"}, {45, "Geavanceerd"}, {58, "Kleuren"}, {87, "Animeren"},
      {119, "Sluiten"}, {120, "Toepassen"}}},
    {msSwedish,
     {{0, "Förhandsgranska"}, {1, "Original"}, {2, "Resultat"}, {3, "OK"}, {4, "Avbryt"},
      {21, "Läs in"}, {22, "Spara"}, {45, "Avancerat"}, {58, "Färger"}, {87, "Animera"},
      {119, "Stäng"}, {120, "Verkställ"}, {126, "Fil"}, {127, "Minne"},
      {131, "Vanliga bildfiler"}, {132, "Alla filer"}}},
    {msPolish,
     {{0, "Podgląd"}, {1, "Oryginał"}, {2, "Wynik"}, {3, "OK"}, {4, "Anuluj"},
      {21, "Wczytaj"}, {22, "Zapisz"}, {45, "Zaawansowane"}, {58, "Kolorów"}, {87, "Animuj"},
      {119, "Zamknij"}, {120, "Zastosuj"}, {126, "Plik"}, {127, "Pamięć"},
      {131, "Popularne pliki graficzne"}, {132, "Wszystkie pliki"}}},
    {msJapanese,
     {{0, "プレビュー"}, {1, "オリジナル"}, {2, "結果"}, {3, "OK"}, {4, "キャンセル"},
      {21, "読み込み"}, {22, "保存"}, {45, "詳細設定"}, {58, "色"}, {87, "アニメーション"},
      {119, "閉じる"}, {120, "適用"}, {126, "ファイル"}, {127, "メモリ"},
      {131, "一般的な画像ファイル"}, {132, "すべてのファイル"}}},
    {msCzech,
     {{0, "Náhled"}, {1, "Originál"}, {2, "Výsledek"}, {3, "OK"}, {4, "Storno"},
      {21, "Načíst"}, {22, "Uložit"}, {45, "Upřesnit"}, {58, "Barev"}, {87, "Animovat"},
      {119, "Zavřít"}, {120, "Použít"}, {126, "Soubor"}, {127, "Paměť"},
      {131, "Běžné grafické soubory"}, {132, "Všechny soubory"}}},
    {msFinnish,
     {{0, "Esikatselu"}, {1, "Alkuperäinen"}, {2, "Tulos"}, {3, "OK"}, {4, "Peruuta"},
      {21, "Lataa"}, {22, "Tallenna"}, {45, "Lisäasetukset"}, {58, "Väriä"}, {87, "Animoi"},
      {119, "Sulje"}, {120, "Käytä"}, {126, "Tiedosto"}, {127, "Muisti"},
      {131, "Yleiset kuvatiedostot"}, {132, "Kaikki tiedostot"}}},
    {msFarsi,
     {{0, "پیش‌نمایش"}, {1, "اصلی"}, {2, "نتیجه"}, {3, "تأیید"}, {4, "انصراف"},
      {21, "بارگذاری"}, {22, "ذخیره"}, {45, "پیشرفته"}, {58, "رنگ"}, {87, "پویانمایی"},
      {119, "بستن"}, {120, "اعمال"}, {126, "فایل"}, {127, "حافظه"},
      {131, "فایل‌های گرافیکی رایج"}, {132, "همه فایل‌ها"}}},
    {msChinese,
     {{0, "预览"}, {1, "原图"}, {2, "结果"}, {3, "确定"}, {4, "取消"}, {21, "载入"},
      {22, "保存"}, {45, "高级"}, {58, "颜色"}, {87, "动画"}, {119, "关闭"}, {120, "应用"},
      {126, "文件"}, {127, "内存"}, {131, "常用图形文件"}, {132, "所有文件"}}},
    {msChineseTraditional,
     {{0, "預覽"}, {1, "原圖"}, {2, "結果"}, {3, "確定"}, {4, "取消"}, {21, "載入"},
      {22, "儲存"}, {45, "進階"}, {58, "色彩"}, {87, "動畫"}, {119, "關閉"}, {120, "套用"},
      {126, "檔案"}, {127, "記憶體"}, {131, "常用圖形檔案"}, {132, "所有檔案"}}},
};

// Rows are filled in three passes whose order matters. First every row from msEnglish to
// msChineseTraditional becomes a copy of kEnglish. Then the five whole rows overwrite theirs.
// Last, the partial rows of kRows overwrite only the indices they list. So the Dutch row gets
// "Voorbeeld" at 0 but keeps the English words at 126, 127, 131 and 132, which it does not list.
TWordTable BuildTable() {
  TWordTable t;
  for (int32_t l = msEnglish; l <= msChineseTraditional; ++l)
    for (int32_t i = 0; i < kDialogWordCount; ++i) t[l][i] = kEnglish[i];
  const std::pair<TMsgLanguage, const char* const*> whole[] = {
      {msItalian, kItalian}, {msGerman, kGerman}, {msSpanish, kSpanish}, {msFrench, kFrench},
      {msPortuguese, kPortuguese}};
  for (const auto& [language, words] : whole)
    for (int32_t i = 0; i < kDialogWordCount; ++i) t[language][i] = words[i];
  // Each listed index must be below kDialogWordCount, as the std::array indexing here is
  // unchecked.
  for (const TRowWords& row : kRows)
    for (const TWord& w : row.Words) t[row.Language][w.Index] = w.Text;
  // Emptied after every pass, so no pass can refill it. GetDialogWord then answers msPolish with
  // the English word for this index, while a lookup by msSystem on a Polish locale gets "".
  t[msPolish][123].clear();
  return t;
}

}  // namespace

void SetDialogWord(int32_t Language, int32_t Index, const std::string& Text) {
  // Both numbers are bytes; a byte beyond the table's rows or words lands
  // nowhere instead of past the end of the table.
  const uint8_t language = static_cast<uint8_t>(Language);
  const uint8_t index = static_cast<uint8_t>(Index);
  // The casts keep only the low byte, so a number of 256 or more wraps before this check: Index
  // 300 becomes 44 and, when 44 is below kDialogWordCount, writes word 44.
  if (language >= kMsgLanguageCount || index >= kDialogWordCount) return;
  // Table() builds the table before the write, so a word set before any lookup is not overwritten
  // by a later build.
  Table()[language][index] = Text;
}

// Maps the user's default language id to a row. The primary part, the low ten bits as
// PRIMARYLANGID takes them, picks the language; any primary not listed gives msEnglish; and for
// primary 4 the sublanguage chooses between the two Chinese rows.
TMsgLanguage SystemMsgLanguage() {
  // Read on every call and never cached, so a change of the user's language is seen by the next
  // lookup made through msSystem.
  const LANGID id = GetUserDefaultLangID();
  switch (PRIMARYLANGID(id)) {
    case 9: return msEnglish;
    case 16: return msItalian;
    case 7: return msGerman;
    case 10: return msSpanish;
    case 12: return msFrench;
    case 22: return msPortuguese;
    case 8: return msGreek;
    case 25: return msRussian;
    case 19: return msDutch;
    case 29: return msSwedish;
    case 21: return msPolish;
    case 17: return msJapanese;
    case 5: return msCzech;
    case 11: return msFinnish;
    case 41: return msFarsi;
    case 4:
      if (SUBLANGID(id) == 1) return msChineseTraditional;
      if (SUBLANGID(id) == 2) return msChinese;
      // Any other Chinese sublanguage gets msSystem, whose row GetDialogWord reads without the
      // English fallback.
      return msSystem;
    default: return msEnglish;
  }
}

std::string GetDialogWord(int32_t Index, TMsgLanguage Language) {
  // The bounds are checked before the table is touched, so an index out of range, or a language at
  // or past kMsgLanguageCount, gives "" without building the table.
  if (Index < 0 || Index >= kDialogWordCount || Language >= kMsgLanguageCount) return {};
  if (Language != msSystem) {
    const std::string& w = Table()[Language][Index];
    // An empty word, such as Polish 123 or one set to "" through SetDialogWord, falls back to the
    // English word at the same index.
    return w.empty() ? Table()[msEnglish][Index] : w;
  }
  // The locale's row as it stands, without the English fallback; the msSystem
  // row itself is never filled, so a Chinese region without a row gets "".
  return Table()[SystemMsgLanguage()][Index];
}

// Only forces the build that the first lookup would otherwise do; once the table exists, later
// calls do nothing.
void FillDialogWords() { Table(); }

std::string InLanguage(const TIEWordsByLanguage& Words, TMsgLanguage Language) {
  // msSystem is resolved to the locale's language on each call. Only French, German, Italian,
  // Portuguese and Spanish have fields of their own, so every other language, Greek and Japanese
  // among them, gets the English text.
  switch (Language == msSystem ? SystemMsgLanguage() : Language) {
    case msFrench: return Words.French;
    case msGerman: return Words.German;
    case msItalian: return Words.Italian;
    case msPortuguese: return Words.Portuguese;
    case msSpanish: return Words.Spanish;
    default: return Words.English;
  }
}

std::string WithColon(const std::string& Text, TMsgLanguage Language) {
  if (Text.empty()) return Text;
  // Only the second of the six texts has a space before the colon, and by the order of the rows in
  // GetDialogText that is the French one. So for French "Taille" becomes "Taille :", while in
  // English "Size" becomes "Size:". An empty Text stays empty, with no colon at all.
  return InLanguage({":", " :", ":", ":", ":", ":"}, Language).insert(0, Text);
}

std::string GetDialogText(TIEDialogText Text, TMsgLanguage Language) {
  // Each row lists its text in the order English, French, German, Italian, Portuguese, Spanish.
  // The two "None" rows differ only where a language has two genders of the word, as "Aucun" and
  // "Aucune" show.
  static const TIEWordsByLanguage kTexts[dtDialogTextCount] = {
      {"bytes", "octets", "Byte", "byte", "bytes", "bytes"},
      {"Result can not be shown but parameters may be entered",
       "Le résultat ne peut pas être affiché, mais les paramètres peuvent être saisis",
       "Das Ergebnis kann nicht angezeigt werden, die Parameter können aber eingegeben werden",
       "Il risultato non può essere mostrato, ma i parametri possono essere immessi",
       "Não é possível mostrar o resultado, mas os parâmetros podem ser introduzidos",
       "No se puede mostrar el resultado, pero se pueden introducir los parámetros"},
      {"B/W", "N/B", "S/W", "B/N", "P/B", "B/N"},
      {"UNCOMPRESSED", "Non compressé", "Unkomprimiert", "Non compresso", "Sem compressão", "Sin comprimir"},
      {"None", "Aucun", "Keiner", "Nessuno", "Nenhum", "Ninguno"},
      {"None", "Aucune", "Keine", "Nessuna", "Nenhuma", "Ninguna"},
      {"Max", "Max.", "Max.", "Max", "Máx.", "Máx."},
      {"Fit", "Ajuster", "Einpassen", "Adatta", "Ajustar", "Ajustar"},
  };
  // A Text at or past the count gives "" instead of reading past the end of kTexts.
  if (Text >= dtDialogTextCount) return {};
  return InLanguage(kTexts[Text], Language);
}
