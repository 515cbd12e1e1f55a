#!/usr/bin/env python3
"""Writes the example invoice's data packets and original string.

The invoice is fictional: an issuer and a receiver with full addresses,
25 line items (two pages), totals with 16 % VAT and the amount in words.
Run from the repository root: first without a seal (to write the original
string), then with the seal that `nimbra sign` makes of it; `scripts/example.sh`
does both.
"""
import argparse
import os
import struct
import zlib
from decimal import Decimal, ROUND_HALF_EVEN
from xml.sax.saxutils import quoteattr

ITEMS = [
    ("PIEZA", "Cuaderno profesional cuadro chico 100 hojas", "45.00"),
    ("CAJA", "Lápiz grafito HB, caja con 12 piezas", "75.00"),
    ("PAQUETE", "Hojas blancas tamaño carta, paquete de 500", "98.50"),
    ("PIEZA", "Carpeta de argollas 2 pulgadas, color azul", "62.90"),
    ("CAJA", "Bolígrafo tinta negra punto mediano, caja con 12", "54.00"),
    ("PIEZA", "Engrapadora de escritorio metálica", "189.00"),
    ("CAJA", "Grapas estándar 26/6, caja con 5000", "28.40"),
    ("PIEZA", "Calculadora de escritorio 12 dígitos", "245.00"),
    ("PAQUETE", "Notas adhesivas 3x3 pulgadas, 12 blocks", "112.00"),
    ("PIEZA", "Marcador permanente negro", "14.50"),
    ("CAJA", "Clips metálicos número 1, caja con 100", "9.80"),
    ("PIEZA", "Tijeras de oficina 8 pulgadas", "39.00"),
    ("PIEZA", "Cinta adhesiva transparente 18 mm x 33 m", "11.20"),
    ("PAQUETE", "Folders tamaño carta color manila, 100 piezas", "135.00"),
    ("PIEZA", "Perforadora de dos orificios", "98.00"),
    ("PIEZA", "Corrector líquido tipo pluma", "18.70"),
    ("CAJA", "Sobres blancos tamaño oficio, caja con 50", "72.00"),
    ("PIEZA", "Pizarrón blanco 60 x 90 cm con marco de aluminio", "529.00"),
    ("PAQUETE", "Marcadores para pizarrón blanco, 4 colores", "86.00"),
    ("PIEZA", "Borrador para pizarrón blanco", "24.00"),
    ("PIEZA", "Archivero de cartón para documentos", "58.00"),
    ("CAJA", "Etiquetas autoadheribles 2 x 4 pulgadas, 100 hojas", "215.00"),
    ("PIEZA", "Regla de aluminio 30 cm", "21.00"),
    ("PIEZA", "Sacapuntas metálico doble", "7.50"),
    ("PAQUETE", "Pilas alcalinas AA, paquete con 4", "66.00"),
]
QUANTITIES = [10, 20, 5, 8, 6, 2, 10, 3, 4, 24, 15, 6, 30, 2, 3, 12, 4, 1, 5, 5, 10, 1, 10, 20, 6]

HEADER = {
    "Factura_Serie": "A", "Factura_Folio": "1047", "Factura_Fecha": "20100503T14:11:36000",
    "Factura_ProcentajeIVA": "16", "Factura_FormaDePago": "PAGO EN UNA SOLA EXHIBICIÓN",
    "Seguridad_NoCertificado": "00001000000100000800", "Seguridad_NoAprobacion": "12345",
    "Seguridad_AnoAprobacion": "2010",
    "Emisor_RazonSocial": "Comercializadora Nimbra Demo S.A. de C.V.", "Emisor_Direccion": "Av. Insurgentes Sur",
    "Emisor_NumeroExt": "1602", "Emisor_NumeroInt": "Piso 4", "Emisor_Colonia": "Crédito Constructor",
    "Emisor_CodigoPostal": "03940", "Emisor_Ciudad": "Ciudad de México", "Emisor_Estado": "CDMX",
    "Emisor_Pais": "México", "Emisor_RFC": "CND100101AB1",
    "Receptor_RazonSocial": "Papelería y Suministros del Bajío S.A. de C.V.", "Receptor_Domicilio": "Sí",
    "Receptor_Direccion": "Blvd. Adolfo López Mateos", "Receptor_NumeroExt": "2315", "Receptor_NumeroInt": "",
    "Receptor_Colonia": "Jardines del Moral", "Receptor_CodigoPostal": "37160", "Receptor_Ciudad": "León",
    "Receptor_Estado": "Guanajuato", "Receptor_Pais": "México", "Receptor_RFC": "PSB950320KL4",
}
MONEY = ["Factura_Subtotal", "Factura_IVA", "Factura_Total"]


def money(value):
    return value.quantize(Decimal("0.01"), rounding=ROUND_HALF_EVEN)


def words(n):
    units = ["", "UN", "DOS", "TRES", "CUATRO", "CINCO", "SEIS", "SIETE", "OCHO", "NUEVE", "DIEZ", "ONCE", "DOCE",
             "TRECE", "CATORCE", "QUINCE", "DIECISÉIS", "DIECISIETE", "DIECIOCHO", "DIECINUEVE", "VEINTE",
             "VEINTIÚN", "VEINTIDÓS", "VEINTITRÉS", "VEINTICUATRO", "VEINTICINCO", "VEINTISÉIS", "VEINTISIETE",
             "VEINTIOCHO", "VEINTINUEVE"]
    tens = ["", "", "", "TREINTA", "CUARENTA", "CINCUENTA", "SESENTA", "SETENTA", "OCHENTA", "NOVENTA"]
    hundreds = ["", "CIENTO", "DOSCIENTOS", "TRESCIENTOS", "CUATROCIENTOS", "QUINIENTOS", "SEISCIENTOS",
                "SETECIENTOS", "OCHOCIENTOS", "NOVECIENTOS"]

    def below_thousand(x):
        if x == 100:
            return "CIEN"
        parts = []
        if x >= 100:
            parts.append(hundreds[x // 100])
            x %= 100
        if x >= 30:
            parts.append(tens[x // 10] + (" Y " + units[x % 10] if x % 10 else ""))
        elif x:
            parts.append(units[x])
        return " ".join(parts)

    if n == 0:
        return "CERO"
    thousands, rest = divmod(n, 1000)
    text = []
    if thousands:
        text.append("MIL" if thousands == 1 else below_thousand(thousands) + " MIL")
    if rest:
        text.append(below_thousand(rest))
    return " ".join(text)


def field(name, kind, extra=""):
    return f'<FIELD attrname="{name}" fieldtype="{kind}"{extra}/>'


def packet(fields, rows):
    body = "".join(fields)
    row_text = "".join("<ROW " + " ".join(f"{k}={quoteattr(v)}" for k, v in row.items()) + "/>" for row in rows)
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            f'<DATAPACKET Version="2.0"><METADATA><FIELDS>{body}</FIELDS><PARAMS/></METADATA>'
            f'<ROWDATA>{row_text}</ROWDATA></DATAPACKET>\n')


def write_logo(path, width=180, height=90):
    """A small PNG logo: a blue badge with a white ring and an orange bar."""
    rows = []
    for y in range(height):
        row = bytearray([0])  # filter: none
        for x in range(width):
            r, g, b = 255, 255, 255
            if 4 <= x < width - 4 and 4 <= y < height - 4:
                r, g, b = 23, 76, 140
                dx, dy = x - 45, y - 45
                if 24 * 24 <= dx * dx + dy * dy <= 32 * 32:
                    r, g, b = 255, 255, 255
                if 85 <= x < width - 12 and 38 <= y < 52:
                    r, g, b = 240, 140, 30
            row += bytes((r, g, b))
        rows.append(bytes(row))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main(out, seal):
    rows, subtotal = [], Decimal(0)
    for (unit, description, price), quantity in zip(ITEMS, QUANTITIES):
        amount = money(Decimal(price) * quantity)
        subtotal += amount
        rows.append({"Concepto_Cantidad": str(quantity), "Concepto_Unidad": unit,
                     "Concepto_Descripcion": description, "Concepto_PrecioUnitario": price,
                     "Concepto_Importe": str(amount)})
    vat = money(subtotal * Decimal("0.16"))
    total = subtotal + vat
    header = dict(HEADER, Factura_Subtotal=str(subtotal), Factura_IVA=str(vat), Factura_Total=str(total),
                  Seguridad_SelloDigital=seal)
    header_fields = [field(k, "dateTime") if k == "Factura_Fecha"
                     else field(k, "r8", ' SUBTYPE="Money"') if k in MONEY
                     else field(k, "string", ' WIDTH="400"') for k in header]
    detail_fields = [field("Concepto_Cantidad", "r4"), field("Concepto_Unidad", "string", ' WIDTH="20"'),
                     field("Concepto_Descripcion", "string", ' WIDTH="120"'),
                     field("Concepto_PrecioUnitario", "r8", ' SUBTYPE="Money"'),
                     field("Concepto_Importe", "r8", ' SUBTYPE="Money"')]
    with open(os.path.join(out, "factura_encabezado.xml"), "w", encoding="utf-8") as f:
        f.write(packet(header_fields, [header]))
    with open(os.path.join(out, "factura_conceptos.xml"), "w", encoding="utf-8") as f:
        f.write(packet(detail_fields, rows))
    pesos, cents = divmod(int(total * 100), 100)
    with open(os.path.join(out, "importe_con_letra.txt"), "w", encoding="utf-8") as f:
        f.write(f"({words(pesos)} PESOS {cents:02d}/100 M.N.)\n")
    h = header
    cadena = ["", "2.0", h["Factura_Serie"], h["Factura_Folio"], "2010-05-03T14:11:36", h["Seguridad_NoAprobacion"],
              h["Seguridad_AnoAprobacion"], "ingreso", h["Factura_FormaDePago"], str(subtotal), str(total),
              h["Emisor_RFC"], h["Emisor_RazonSocial"], h["Emisor_Direccion"], h["Emisor_NumeroExt"],
              h["Emisor_NumeroInt"], h["Emisor_Colonia"], h["Emisor_Ciudad"], h["Emisor_Estado"], h["Emisor_Pais"],
              h["Emisor_CodigoPostal"], h["Receptor_RFC"], h["Receptor_RazonSocial"], h["Receptor_Direccion"],
              h["Receptor_NumeroExt"], h["Receptor_Colonia"], h["Receptor_Ciudad"], h["Receptor_Estado"],
              h["Receptor_Pais"], h["Receptor_CodigoPostal"]]
    for row in rows:
        cadena += [row["Concepto_Cantidad"], row["Concepto_Unidad"], row["Concepto_Descripcion"],
                   row["Concepto_PrecioUnitario"], row["Concepto_Importe"]]
    cadena += ["IVA", "16.00", str(vat), str(vat), ""]
    with open(os.path.join(out, "cadena.txt"), "w", encoding="utf-8") as f:
        f.write("|" + "|".join(cadena) + "|")


    write_logo(os.path.join(out, "logo.png"))


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--out", default="examples", help="folder to write into (default: examples)")
    parser.add_argument("seal", nargs="?", default="", help="the seal to put into the header packet")
    args = parser.parse_args()
    main(args.out, args.seal)
